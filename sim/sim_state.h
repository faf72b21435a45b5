// The simulator's internals, shared by the sim/*.cpp files that serve one
// area each: handles.cpp (devices, handles, DeviceIoControl dispatch),
// port_driver.cpp (port and disk drivers), scsi_target.cpp (the units),
// registry.cpp, aspi_manager.cpp (WNASPI32.DLL and semaphores), vwin32.cpp
// and sim_machine.cpp (log, faults, clock, version, messages).
//
// Every function here that takes a State runs with State::mutex held, unless
// it says otherwise.
#ifndef TLXSCAN_SIM_SIM_STATE_H
#define TLXSCAN_SIM_SIM_STATE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "machine.h"
#include "platform/byte_reader.h"
#include "remote_target.h"
#include "sim_machine.h"

namespace tlx::sim {

// Win32 error codes the simulator reports beyond those the library names.
namespace error {
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kNotEnoughMemory = 8;
inline constexpr std::uint32_t kSemTimeout = 121;  // selection time-out of a pass-through
inline constexpr std::uint32_t kModNotFound = 126;
inline constexpr std::uint32_t kProcNotFound = 127;
inline constexpr std::uint32_t kTooManyPosts = 298;
inline constexpr std::uint32_t kDeviceNotConnected = 1167;  // removed while a handle was open
}  // namespace error

inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// ASPI statuses and adapter statuses beyond those the library names.
inline constexpr std::uint8_t kSsInvalidSrb = 0xE0;
inline constexpr std::uint8_t kSsNoAdapters = 0xE8;
inline constexpr std::uint8_t kHaStatSelectionTimeout = 0x11;

// The module handle LoadLibraryA gives for WNASPI32.DLL.
inline constexpr win::Module kAspiModule = 0x10000000u;

// The calling thread's last error (GetLastError is per thread).
void SetLastError(std::uint32_t error);

// Little-endian stores into caller or reply memory.
inline void PutLe(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void PutLe(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t count) {
  if (bytes.size() < at + count) bytes.resize(at + count);
  PutLe(bytes.data() + at, value, count);
}
// A pointer-sized field (uintptr_t) of a structure laid out as win_types.h declares it.
inline std::optional<std::uint64_t> ReadPointerField(const ByteReader& reader, std::size_t at) {
  if (sizeof(std::uintptr_t) == 8) {
    const auto value = reader.I64Le(at);
    if (!value) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
  }
  return reader.U32Le(at);
}

// ASCII case folding, as the object manager and the registry compare names.
inline char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool NoCaseEqual(std::string_view a, std::string_view b);
inline bool NoCaseHasPrefix(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && NoCaseEqual(text.substr(0, prefix.size()), prefix);
}

// Something a handle or registry key stands for. Values are never reused, so
// a handle that was closed is still recognised as one after its entry is
// gone.
enum class ObjectKind { Port, Drive, Volume, Vwin32, Semaphore, Key };

struct Object {
  ObjectKind kind = ObjectKind::Port;
  std::string name;  // device name as opened, or the registry key path
  bool open = true;
  int number = 0;   // port or physical drive number
  char letter = 0;  // volume letter
  std::uint32_t access = 0;
  std::int32_t count = 0;  // semaphore
  std::int32_t maximum = 0;
  std::int32_t waiters = 0;  // threads in WaitForSingleObject on it; the entry outlives them
};

// What a unit answered to one CDB.
struct ScsiResult {
  std::uint8_t status = 0;  // SCSI status: 0 GOOD, 2 CHECK CONDITION
  Bytes data;               // the reply, already cut to the CDB's allocation length
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  // A real target's own sense data, passed on as they are instead of the
  // fixed-format sense built from the three fields above.
  std::optional<Bytes> sense;
  // No answer at all (a real target that is gone or too slow): the port
  // driver or the ASPI manager reports a selection time-out.
  bool noAnswer = false;
  // The driver failed the command outright (Unit::ioErrorOpcodes): nothing
  // else of the result counts.
  bool ioError = false;
};

// How a CDB's data move, as the request that carries it says. A unit of the
// model ignores it (its callers cut the reply); a real target is sent it.
struct CdbTransfer {
  DataDirection direction = DataDirection::In;
  std::size_t length = 0;
  const std::uint8_t* dataOut = nullptr;
  std::chrono::milliseconds timeout = RemoteTarget::kDefaultTimeout;
};

inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;
inline constexpr std::uint8_t kAscInvalidOpcode = 0x20;
inline constexpr std::uint8_t kAscInvalidFieldInCdb = 0x24;
inline constexpr std::size_t kFixedSenseSize = 18;

// The unit model shared by pass-through and ASPI execute requests.
// A unit that is a real target (`Unit::remote`) is sent the CDB instead.
ScsiResult ExecuteCdb(const Unit& unit, const std::uint8_t* cdb, std::size_t cdbLength,
                      const CdbTransfer& transfer = {});
// The CDB sent to a real target, and its answer as the unit's result.
ScsiResult ExecuteRemote(RemoteTarget& target, const std::uint8_t* cdb, std::size_t cdbLength,
                         const CdbTransfer& transfer);
// Whether a unit is one that answers at all: a real target that could not
// be logged in to is a unit that is not there.
inline bool UnitAnswers(const Unit& unit) {
  return !unit.remote || unit.remote->answeredAtLogin();
}
// Whether `unit` never completes the CDB (Unit::neverCompleteOpcodes).
bool NeverCompletes(const Unit& unit, const std::uint8_t* cdb, std::size_t cdbLength);
// The simulated seconds `unit` works on the CDB (Unit::commandSeconds).
std::uint32_t CommandSeconds(const Unit& unit, const std::uint8_t* cdb, std::size_t cdbLength);
// Fixed-format sense data (response code 0x70) of a CHECK CONDITION, or a
// real target's own sense data.
Bytes FixedSense(const ScsiResult& result);

// One DeviceIoControl call as the driver of a handle sees it.
struct IoControl {
  std::uint32_t code = 0;
  const std::uint8_t* in = nullptr;
  std::uint32_t inSize = 0;
  std::uint8_t* out = nullptr;
  std::uint32_t outSize = 0;
  std::uint32_t returned = 0;               // set by the driver on success
  std::optional<std::uint32_t> truncateTo;  // from a truncating fault
};

// An execute-SCSI-command SRB waiting for its completion.
struct PendingSrb {
  std::uint8_t* srb = nullptr;
  std::uint8_t* buffer = nullptr;  // SRB_BufPointer
  std::uint8_t status = 0;         // final SRB_Status
  std::uint8_t haStat = 0;
  std::uint8_t targStat = 0;
  Bytes data;                            // bytes to move to SRB_BufPointer
  Bytes sense;                           // bytes to move to the sense area
  win::AspiPostProc postProc = nullptr;  // called after completion when set
  int sleepsLeft = 0;                    // polled completion
  bool completed = false;                // SRB already written; only the routine is due
};

struct SimMachine::State {
  State(Machine initial, SimOptions chosen) : machine(std::move(initial)), options(chosen) {}

  mutable std::mutex mutex;
  // Signalled when a semaphore is released or a posted completion ends.
  std::condition_variable semaphoreChanged;

  Machine machine;
  const SimOptions options;

  std::uint64_t nextSequence = 1;
  std::vector<Request> log;
  std::vector<PostedMessage> posted;
  std::uint64_t postedCount = 0;
  std::vector<std::string> misuses;
  std::vector<AppliedChange> applied;  // timed changes not yet taken

  // The open handles and keys alike, by value: kFirstHandle, then every 4th
  // value, never reused. A closed entry is dropped (once no wait uses it), so
  // that a machine that runs for weeks keeps only what is open. A map, so
  // that an Object* stays valid while a wait has the lock released and other
  // threads open handles.
  static constexpr std::uintptr_t kFirstHandle = 0x104;
  std::map<std::uintptr_t, Object> objects;
  std::uintptr_t nextHandle = kFirstHandle;
  std::size_t openHandles = 0;  // open objects other than keys
  std::size_t openSemaphores = 0;
  std::size_t openKeys = 0;
  std::size_t failedHandleCloses = 0;
  std::size_t failedKeyCloses = 0;

  std::map<std::string, std::uint32_t, NoCaseLess> messages;

  // Successful LoadLibraryA calls minus FreeLibrary calls.
  std::int64_t moduleReferences = 0;
  // Microseconds of simulated waits (Machine::simulatedWaits) not yet a whole
  // second of the clock.
  std::uint32_t waitedMicroseconds = 0;
  // Microseconds GetTickCount has run since the machine was made.
  std::uint64_t tickMicroseconds = 0;
  // Requests each fault of Machine::faults has matched, for Fault::every.
  mutable std::map<std::size_t, std::uint64_t> faultMatches;

  // ASPI manager.
  bool aspiLoaded = false;
  int trampolineSlot = -1;
  std::vector<PendingSrb> polled;
  std::deque<PendingSrb> postQueue;
  std::vector<PendingSrb> awaitingAbort;  // AspiCompletion::AfterAbort
  std::vector<PendingSrb> abandoned;      // left SS_PENDING for good
  std::size_t postsInFlight = 0;          // queued or being completed by the worker
  std::size_t semaphoreWaiters = 0;       // threads blocked in WaitForSingleObject on a semaphore
  std::thread worker;
  bool stopping = false;
  std::condition_variable workAvailable;

  // A request with the next sequence number.
  Request NewRequest(const char* api, std::string target);
  // Whether a request's names are read: by the log, or by a fault that may
  // match them. A quiet machine without faults leaves them empty.
  bool Traced() const { return !options.quiet || !machine.faults.empty(); }
  // Appends a finished request to the log.
  void Record(const Request& request);
  // Marks `request` failed with `error`, sets the thread's last error and logs it.
  void Fail(Request& request, std::uint32_t error);
  // The first fault that matches the request, if any.
  std::optional<Fault> FindFault(const Request& request) const;
  void Misuse(const std::string& what);

  // Applies the timed changes whose time has come.
  void ApplyTimeline();
  // Moves the clock on and applies what is due.
  void AdvanceClock(std::int64_t seconds);
  // A wait or Sleep of `milliseconds` that ran its course, in whole timer
  // ticks (Machine::timerTickMicroseconds): the tick count runs on, and the
  // clock too when the machine asks for it (Machine::simulatedWaits).
  void Waited(std::uint32_t milliseconds);

  std::uintptr_t NewHandle(Object object);
  // Marks an open object closed and drops its entry unless a wait uses it.
  void Close(std::uintptr_t value, Object& object);
  // The object behind a handle or key that is open; records a misuse and
  // returns null for an unknown value, a closed one, or one of another kind.
  Object* Use(std::uintptr_t value, const char* api, bool wantKey);
};

// The drivers of the device handles. They return 0 on success or the Win32
// error of the failure, and fill request.cdb and the address fields for the
// log before they look for a fault (PeekPassThrough).
void PeekPassThrough(const IoControl& io, Request& request);
std::uint32_t PortDriverControl(SimMachine::State& state, const Object& object, IoControl& io);
std::uint32_t Vwin32Control(SimMachine::State& state, IoControl& io);
// The geometry the disk class driver reports for a drive whose unit is
// measured with READ CAPACITY (PhysicalDrive::geometryFromUnit); 0 or the
// Win32 error of the geometry request.
std::uint32_t MeasureGeometry(const Machine& machine, const PhysicalDrive& drive, Geometry* out);

// ASPI: the worker thread's body (runs without the lock) and the slot binding.
void AspiWorker(SimMachine::State& state);
void ReleaseTrampolines(SimMachine::State& state);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_SIM_STATE_H
