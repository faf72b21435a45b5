// The simulated machines the benchmarks run on, and the library loaded on one
// of them.
//
// A machine of a TreeShape has `ports` SCSI ports (0, 1, ...), each with
// `targets` targets (ids 0, 1, ...) of `luns` logical units each, listed
// target by target. Every port's inquiry data differ (the product ids name
// the port), so a drive handle matches its own port only. `disks` of the
// units are direct-access disks that report informational exceptions, spread
// evenly over the ports and taking the first units of each; the others are
// CD-ROMs. Physical drive k is the k-th disk in port order. `volumes` drive
// letters C, D, ... lie on disks spread evenly over the drives.
//
// With `aspi` set the machine is Windows 98 with ASPI for Win32 instead: the
// ports are host adapters (0, 1, ...) named "aic78xx", every disk is under
// Int 13h control as unit 0x80 + k (k its place among the disks), and the
// volumes are the drive letters VWIN32 maps onto those units.
#ifndef TLXSCAN_BENCH_BENCH_MACHINES_H
#define TLXSCAN_BENCH_BENCH_MACHINES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "forwarding_platform.h"
#include "machine.h"
#include "platform/platform.h"
#include "sim_machine.h"

namespace tlx::bench {

struct TreeShape {
  int ports = 1;
  int targets = 1;
  int luns = 1;
  int disks = 0;
  int volumes = 0;
  // Both cache lives set to 0xFFFFFFFF seconds in the registry, for runs on a
  // clock that moves (the C run-time clock).
  bool longCacheLives = false;
  bool aspi = false;  // Windows 98 with ASPI for Win32 instead of Windows NT

  int Units() const { return ports * targets * luns; }
  bool operator==(const TreeShape& other) const;
};

// Where each disk and volume of a shape lies.
struct ShapeLayout {
  std::vector<int> disksOnPort;  // per port: its first units that are disks
  std::vector<int> drivePort;    // per physical drive: its port
  std::vector<int> volumeDrive;  // per volume C, D, ...: its physical drive
};

ShapeLayout LayoutOf(const TreeShape& shape);
sim::Machine MakeMachine(const TreeShape& shape);
// The Windows 98 machine of an `aspi` shape (MakeMachine calls it).
sim::Machine MakeAspiMachine(const TreeShape& shape);

// The simulator of the timed benchmarks: without its request log, which
// would otherwise be much of what they time (requests are counted by
// sequence number, SimMachine::Served).
inline sim::SimOptions QuietSimulator() {
  sim::SimOptions options;
  options.quiet = true;
  return options;
}

// A Platform that answers every request from a simulated machine but reads
// time() from the C run-time clock, moved onto the machine's clock when it
// is created, as the Windows backend reads it.
class CRuntimeClockPlatform final : public sim::ForwardingPlatform {
 public:
  explicit CRuntimeClockPlatform(sim::SimMachine& machine);

  std::int64_t Time() override;

 private:
  std::int64_t offset_;  // machine clock minus the C run-time clock at creation
};

enum class Clock { kSimulator, kCRuntime };

// The library attached on a machine of `shape` with its tree built. With
// kCRuntime the library reads time() from the C run-time clock.
class LoadedLibrary {
 public:
  LoadedLibrary(const TreeShape& shape, Clock clock);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  const TreeShape& shape() const { return shape_; }
  Clock clock() const { return clock_; }
  sim::SimMachine& machine() { return *machine_; }

 private:
  TreeShape shape_;
  Clock clock_;
  std::unique_ptr<sim::SimMachine> machine_;
  std::unique_ptr<CRuntimeClockPlatform> cRuntime_;
};

// The one library loaded for the query benchmarks: kept while consecutive
// benchmarks ask for the same shape and clock, rebuilt otherwise. Each load
// fills every unit-status and disk-size cache with one query per node.
LoadedLibrary& SharedLibrary(const TreeShape& shape, Clock clock = Clock::kSimulator);
void ReleaseSharedLibrary();

// Runs one query that makes the tree build and nothing else (a controller
// status field): the platform requests it sends are the build's.
void BuildTree();

}  // namespace tlx::bench

#endif  // TLXSCAN_BENCH_BENCH_MACHINES_H
