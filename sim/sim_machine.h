// The simulated machine: an in-process implementation of the platform that
// behaves like a Windows machine with the storage hardware a Machine
// describes. It decodes every request from its bytes and answers it as the
// port driver, the disk driver, the registry, the ASPI manager or VWIN32
// would, logs every request it served, and tracks every handle and registry
// key it hands out.
#ifndef TLXSCAN_SIM_SIM_MACHINE_H
#define TLXSCAN_SIM_SIM_MACHINE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machine.h"
#include "platform/platform.h"

namespace tlx::sim {

// One request the simulator served, in the order it arrived. Time(),
// GetTickCount() and GetLastError() are not requests and are not logged.
struct Request {
  std::uint64_t sequence = 0;  // 1, 2, 3, ... over the machine's life
  std::string api;             // the Win32 or ASPI entry point: "CreateFileA", "DeviceIoControl",
                               // "CloseHandle", "RegOpenKeyExA", "RegQueryValueExA",
                               // "RegCloseKey", "GetVersionExA", "RegisterWindowMessageA",
                               // "PostMessageA", "GetLogicalDrives", "LoadLibraryA",
                               // "GetProcAddress", "SendASPI32Command", "GetASPI32SupportInfo",
                               // "CreateSemaphoreA", "ReleaseSemaphore", "WaitForSingleObject",
                               // "Sleep", "RegisterExtensionModule"
  std::string target;          // device name (also for requests on a handle), key path, value name
                               // ("key path\\value"), library or entry point name, message name;
                               // "HA<n>" for an ASPI request to host adapter n; "semaphore"
  // Control code, ASPI command code, the access mask of an open or of a key,
  // the message id registered or posted, the milliseconds of a wait or a
  // Sleep, the mask GetLogicalDrives returned.
  std::uint32_t code = 0;
  std::uint32_t share = 0;                         // CreateFileA sharing
  std::uint32_t disposition = 0;                   // CreateFileA disposition
  std::uint32_t flags = 0;                         // CreateFileA flags; an ASPI request's SRB_Flags
  Bytes cdb;                                       // CDB of a pass-through or ASPI execute request
  std::uint8_t pathId = 0, targetId = 0, lun = 0;  // address a pass-through or ASPI request named
  std::uint32_t inSize = 0, outSize = 0;           // DeviceIoControl buffer sizes
  // A wait succeeds when signalled; a timed-out wait has error WAIT_TIMEOUT
  // (0x102). An ASPI request succeeds with SS_COMP or SS_PENDING; otherwise
  // error holds its ASPI status.
  bool succeeded = false;
  std::uint32_t error = 0;  // the error the request reported, when it failed
};

// A timed change of the machine that the clock brought due.
struct AppliedChange {
  std::int64_t at = 0;
  std::string description;
};

struct PostedMessage {
  std::uintptr_t window = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

// How the simulator runs, beside what the machine is.
struct SimOptions {
  // No request log: Log() stays empty and Count() is 0. Sequence numbers,
  // faults, misuses and the handle and key counts are kept; the mode of the
  // fuzz targets and benchmarks, where the log is most of the cost.
  bool quiet = false;
  // A posted ASPI completion (AspiCompletion::Posted) completes at once: the
  // manager finishes the SRB and calls SRB_PostProc on the submitting thread
  // before SendASPI32Command returns SS_PENDING, an order the real manager's
  // own thread may also produce. Otherwise the manager's thread completes it
  // a millisecond of real time later.
  bool postAtOnce = false;
  // Broadcasts are counted (PostedCount) but not kept: Posted() stays empty,
  // for runs of weeks whose memory must not grow with them.
  bool countPostedOnly = false;
};

class SimMachine final : public platform::Platform {
 public:
  explicit SimMachine(Machine machine = {}, SimOptions options = {});
  ~SimMachine() override;
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  // Changes the machine while it runs (a log page that changes, a drive that
  // goes away). Runs under the simulator's own lock: `change` must not call
  // the simulator. Timed changes that are due are applied afterwards.
  void Edit(const std::function<void(Machine&)>& change);
  Machine Snapshot() const;

  // The clock time() reads. Timed changes take effect when it reaches them.
  void SetClock(std::int64_t seconds);
  void AdvanceClock(std::int64_t seconds);
  std::int64_t Clock() const;
  // The clock in milliseconds: Clock() * 1000 and the simulated waits of
  // less than a second since (Machine::simulatedWaits).
  std::int64_t ClockMilliseconds() const;
  // The timed changes applied since the last call, in the order they were.
  std::vector<AppliedChange> TakeAppliedChanges();

  std::vector<Request> Log() const;
  void ClearLog();
  // Requests of one API, optionally to one target (case-insensitive; the
  // target may also name the request's target after a backslash, as
  // "Driver" names "HARDWARE\\...\\Scsi Port 0\\Driver").
  std::size_t Count(const std::string& api, const std::string& target = {}) const;
  std::vector<PostedMessage> Posted() const;
  std::uint64_t PostedCount() const;  // PostMessageA calls that succeeded

  // Handle and key bookkeeping: every misuse seen (a second close, a use
  // after close, an unknown handle), and what is open now.
  std::vector<std::string> Misuses() const;
  std::size_t OpenHandles() const;
  std::size_t OpenKeys() const;
  std::size_t OpenSemaphores() const;  // among OpenHandles()
  // Successful LoadLibraryA calls minus the frees of what they loaded.
  std::int64_t ModuleReferences() const;
  // Closes that failed (an injected fault): each leaves its handle or key open.
  std::size_t FailedHandleCloses() const;
  std::size_t FailedKeyCloses() const;
  // Requests served so far (the last sequence number), logged or not.
  std::uint64_t Served() const;

  // The ASPI manager completes, with SS_ABORTED, every request it left
  // pending for good (AspiCompletion::Never, a unit's neverCompleteOpcodes, a
  // fault whose status is SS_PENDING, a polled request no Sleep finished, one
  // still waiting for its abort, and the routine of a polled request aborted
  // before it completed; aborts are always answered at once),
  // and calls the completion routine of those that name one, as a manager
  // does once a hung unit is reset. Returns how many it completed.
  std::size_t CompleteAbandonedRequests();

  // platform::Platform
  bool GetVersionExA(win::OsVersionInfoA* info) override;
  win::Handle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                          std::uint32_t disposition, std::uint32_t flags) override;
  bool DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* returned) override;
  bool CloseHandle(win::Handle handle) override;
  std::uint32_t GetLastError() override;
  std::uint32_t GetLogicalDrives() override;
  win::Module LoadLibraryA(const char* name) override;
  win::ProcAddress GetProcAddress(win::Module module, const char* name) override;
  win::Handle CreateSemaphoreA(std::int32_t initialCount, std::int32_t maximumCount) override;
  bool ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) override;
  std::uint32_t WaitForSingleObject(win::Handle handle, std::uint32_t milliseconds) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t GetTickCount() override;
  std::int32_t RegOpenKeyExA(win::HKey parent, const char* subKey, std::uint32_t access,
                             win::HKey* key) override;
  std::int32_t RegQueryValueExA(win::HKey key, const char* valueName, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) override;
  std::int32_t RegCloseKey(win::HKey key) override;
  std::uint32_t RegisterWindowMessageA(const char* name) override;
  bool PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override;
  std::int64_t Time() override;
  void RegisterExtensionModule(std::uintptr_t moduleInstance) override;

  struct State;  // the simulator's internals (sim/*.cpp)

 private:
  std::unique_ptr<State> state_;
};

// Installs a machine as the current platform for a scope.
class ScopedMachine {
 public:
  explicit ScopedMachine(SimMachine& machine) { platform::Install(&machine); }
  ~ScopedMachine() { platform::Install(nullptr); }
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;
};

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_SIM_MACHINE_H
