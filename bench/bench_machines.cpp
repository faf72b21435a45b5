/*
 * Lays out a TreeShape, builds the simulated machine from it and keeps the library loaded on such
 * a machine. LayoutOf decides which units are disks and where the volumes lie; MakeMachine and
 * WarmCaches both work from it, so they agree on the disks. A LoadedLibrary installs its platform,
 * attaches the library, builds the tree and fills the caches, in that order. SharedLibrary holds
 * at most one of them at a time.
 */
#include "bench_machines.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "tlxscan.h"

namespace tlx::bench {
namespace {

constexpr std::uint8_t kCdRom = 5;
constexpr std::uint32_t kPciBus = 5;
constexpr char kConfigKey[] = "Software\\Talvex\\Orvanta\\Tlxscan";

// Texts that name the unit's place, so that no two ports answer alike.
std::string Place(int port, int target, int lun) {
  char text[48];
  std::snprintf(text, sizeof text, "P%02d T%02d L%d", port, target, lun);
  return text;
}

sim::Unit MakeBenchUnit(int port, int target, int lun, bool disk) {
  const std::string place = Place(port, target, lun);
  sim::Unit unit;
  if (disk) {
    unit =
        sim::MakeDisk(static_cast<std::uint8_t>(target), "TALVEX", "DISK " + place, "SN " + place);
  } else {
    unit.targetId = static_cast<std::uint8_t>(target);
    unit.inquiry = sim::MakeInquiry(kCdRom, "TALVEX", "CDROM " + place, "0001", true);
    unit.serialNumberPage = sim::MakeSerialNumberPage("CD " + place, kCdRom);
  }
  // Set after both branches: MakeDisk is not given the LUN, and its result replaces the whole
  // unit.
  unit.lun = static_cast<std::uint8_t>(lun);
  return unit;
}

// The benchmarks query with selector 0: every port is a SCSI port.
constexpr std::uint32_t kSelector = 0;

void WarmCaches(const TreeShape& shape) {
  const ShapeLayout layout = LayoutOf(shape);
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
  for (int port = 0; port < shape.ports; ++port) {
    // A controller Condition rolls every unit below it through its cache.
    const std::uint8_t controllerKey = static_cast<std::uint8_t>(port);
    GetScsiControllerEx(record, &controllerKey, TLXSCAN_CONTROLLER_CONDITION_OFFSET,
                        TLXSCAN_CONTROLLER_CONDITION_WIDTH, kSelector);
    for (int unit = 0; unit < layout.disksOnPort[static_cast<std::size_t>(port)]; ++unit) {
      // Turns the disk's place on its port back into target and LUN, the reverse of the numbering
      // in MakeMachine: with 8 LUNs, unit 10 is target 1, LUN 2. A shape without LUNs has no
      // disks, so the division is not reached.
      const std::uint8_t key[4] = {static_cast<std::uint8_t>(port), 0,
                                   static_cast<std::uint8_t>(unit / shape.luns),
                                   static_cast<std::uint8_t>(unit % shape.luns)};
      GetScsiDiskEx(record, key, TLXSCAN_DISK_SIZE_OFFSET, TLXSCAN_DISK_SIZE_WIDTH, kSelector);
    }
  }
}

std::unique_ptr<LoadedLibrary> shared;

}  // namespace

// SharedLibrary reuses a loaded machine on the strength of this comparison, so a field left out
// here would let a benchmark run on the wrong machine.
bool TreeShape::operator==(const TreeShape& other) const {
  return ports == other.ports && targets == other.targets && luns == other.luns &&
         disks == other.disks && volumes == other.volumes &&
         longCacheLives == other.longCacheLives && aspi == other.aspi;
}

ShapeLayout LayoutOf(const TreeShape& shape) {
  ShapeLayout layout;
  const int perPort = shape.targets * shape.luns;
  for (int port = 0; port < shape.ports; ++port) {
    // The remainder goes to the first ports: 10 disks on 4 ports give 3, 3, 2, 2. Disks beyond a
    // port's units are dropped, not moved to another port, so there can be fewer drives than
    // shape.disks.
    int disks = shape.disks / shape.ports + (port < shape.disks % shape.ports ? 1 : 0);
    if (disks > perPort) disks = perPort;
    layout.disksOnPort.push_back(disks);
    for (int i = 0; i < disks; ++i) layout.drivePort.push_back(port);
  }
  const int drives = static_cast<int>(layout.drivePort.size());
  for (int volume = 0; volume < shape.volumes && drives > 0; ++volume) {
    // Rounds down and stays below the drive count: 4 volumes on 8 drives lie on drives 0, 2, 4 and
    // 6, and 4 volumes on 2 drives on 0, 0, 1 and 1. Without drives there are no volumes, whatever
    // the shape asks for.
    layout.volumeDrive.push_back(volume * drives / shape.volumes);
  }
  return layout;
}

sim::Machine MakeMachine(const TreeShape& shape) {
  if (shape.aspi) return MakeAspiMachine(shape);
  const ShapeLayout layout = LayoutOf(shape);
  sim::Machine machine;
  int drive = 0;
  for (int port = 0; port < shape.ports; ++port) {
    sim::Port entry;
    entry.driver = "bnchscsi";
    entry.ioAddress = 0x1000u + 0x100u * static_cast<std::uint32_t>(port);
    entry.interfaceType = kPciBus;
    const int disks = layout.disksOnPort[static_cast<std::size_t>(port)];
    for (int target = 0; target < shape.targets; ++target) {
      for (int lun = 0; lun < shape.luns; ++lun) {
        const bool disk = target * shape.luns + lun < disks;
        entry.units.push_back(MakeBenchUnit(port, target, lun, disk));
        if (!disk) continue;
        sim::PhysicalDrive physical;
        physical.port = static_cast<std::uint8_t>(port);
        physical.targetId = static_cast<std::uint8_t>(target);
        physical.lun = static_cast<std::uint8_t>(lun);
        physical.geometry = sim::Geometry{4096, 12, 255, 63, 512};
        // Numbers run on across the ports in the order of LayoutOf, since volumeDrive refers to
        // drives by these numbers. CD-ROMs take none.
        machine.drives[drive++] = physical;
      }
    }
    machine.AddPort(port, std::move(entry));
  }
  for (std::size_t volume = 0; volume < layout.volumeDrive.size(); ++volume) {
    machine.volumes[static_cast<char>('C' + volume)].drive = layout.volumeDrive[volume];
  }
  if (shape.longCacheLives) {
    machine.SetDword(kConfigKey, "MaxSecondsToCacheScsiStatus", 0xFFFFFFFFu);
    machine.SetDword(kConfigKey, "MaxSecondsToCacheScsiSize", 0xFFFFFFFFu);
  }
  return machine;
}

// The offset is taken once, so later readings advance with the C run-time clock: if the machine
// stands at 1000 and time() gives 5000, the offset is -4000, and a later 5007 reads as 1007.
CRuntimeClockPlatform::CRuntimeClockPlatform(sim::SimMachine& machine)
    : sim::ForwardingPlatform(machine),
      offset_(machine.Clock() - static_cast<std::int64_t>(std::time(nullptr))) {}

std::int64_t CRuntimeClockPlatform::Time() {
  return static_cast<std::int64_t>(std::time(nullptr)) + offset_;
}

LoadedLibrary::LoadedLibrary(const TreeShape& shape, Clock clock)
    : shape_(shape),
      clock_(clock),
      machine_(std::make_unique<sim::SimMachine>(MakeMachine(shape), QuietSimulator())) {
  if (clock == Clock::kCRuntime) {
    cRuntime_ = std::make_unique<CRuntimeClockPlatform>(*machine_);
    platform::Install(cRuntime_.get());
  } else {
    platform::Install(machine_.get());
  }
  // The platform must be installed by now, because the attach, the build and the warming queries
  // all run against it.
  TlxScanProcessAttach();
  BuildTree();
  WarmCaches(shape);
}

// Detaches while the platform is still installed; the machine itself is destroyed only after this
// body, with the members.
LoadedLibrary::~LoadedLibrary() {
  TlxScanProcessDetach();
  platform::Install(nullptr);
}

LoadedLibrary& SharedLibrary(const TreeShape& shape, Clock clock) {
  if (!shared || !(shared->shape() == shape) || shared->clock() != clock) {
    // The old library has to go before the new one is made. Its destructor installs a null
    // platform, which would otherwise take away the one the new library had just installed.
    shared.reset();
    shared = std::make_unique<LoadedLibrary>(shape, clock);
  }
  return *shared;
}

void ReleaseSharedLibrary() {
  shared.reset();
}

void BuildTree() {
  const std::uint8_t key = 0;
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
  GetScsiControllerEx(record, &key, TLXSCAN_CONTROLLER_STATUS_OFFSET,
                      TLXSCAN_CONTROLLER_STATUS_WIDTH, kSelector);
}

}  // namespace tlx::bench
