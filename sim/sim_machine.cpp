// The simulator's frame: construction, the log, faults, the clock and the
// requests that need no device (version, window messages).
#include "sim_machine.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "sim_state.h"

namespace tlx::sim {
namespace {

// Each thread has its own value, shared by every SimMachine it calls, as Windows keeps it per
// thread; reads and writes need no lock.
thread_local std::uint32_t lastError = 0;

// Message ids of registered window messages lie in 0xC000 to 0xFFFF.
constexpr std::uint32_t kFirstMessageId = 0xC000;
constexpr std::uint32_t kLastMessageId = 0xFFFF;

// A fault's or a count's target names the request's target, or its tail
// after a backslash ("Driver" for "...\\Scsi Port 0\\Driver").
bool TargetMatches(const std::string& wanted, std::string_view target) {
  if (wanted.empty() || NoCaseEqual(wanted, target)) return true;
  // Ensures that a character stands before the tail, so `at - 1` below cannot wrap.
  if (target.size() <= wanted.size()) return false;
  // For "Driver" in "Port 0\Driver", `at` is 13 - 6 = 7 and character 6 is the backslash. In
  // "MyDriver" the character before the tail is 'y', so it does not match.
  const std::size_t at = target.size() - wanted.size();
  return target[at - 1] == '\\' && NoCaseEqual(wanted, target.substr(at));
}

}  // namespace

void SetLastError(std::uint32_t error) {
  lastError = error;
}

bool NoCaseEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

Request SimMachine::State::NewRequest(const char* api, std::string target) {
  Request request;
  // Numbered on arrival under the caller's lock; Record sorts by this number and a fault can name
  // it.
  request.sequence = nextSequence++;
  if (Traced()) request.api = api;
  request.target = std::move(target);
  return request;
}

// A wait ends after requests that came later; the log stays in arrival order.
void SimMachine::State::Record(const Request& request) {
  if (options.quiet) return;
  // Searches from the back: with 1, 2, 4 and 5 logged, request 3 goes in before 4.
  auto at = log.end();
  while (at != log.begin() && std::prev(at)->sequence > request.sequence) --at;
  log.insert(at, request);
}

// The way out for calls that report through GetLastError, where the registry calls use Refuse. The
// fields must be set before Record, which logs a copy.
void SimMachine::State::Fail(Request& request, std::uint32_t error) {
  request.succeeded = false;
  request.error = error;
  SetLastError(error);
  Record(request);
}

// Returns a copy of the first fault in list order whose set conditions all hold; a condition left
// unset matches any request. The target, code and CDB must be filled in before the call, or faults
// that name them do not match.
std::optional<Fault> SimMachine::State::FindFault(const Request& request) const {
  for (std::size_t index = 0; index < machine.faults.size(); ++index) {
    const Fault& fault = machine.faults[index];
    if (!fault.api.empty() && !NoCaseEqual(fault.api, request.api)) continue;
    if (!TargetMatches(fault.target, request.target)) continue;
    if (fault.code && *fault.code != request.code) continue;
    if (fault.opcode && (request.cdb.empty() || request.cdb[0] != *fault.opcode)) continue;
    if (fault.targetId && (request.cdb.empty() || request.targetId != *fault.targetId)) continue;
    if (fault.sequence && *fault.sequence != request.sequence) continue;
    // Counted last, so only requests that pass every other condition advance the counter: with
    // `every` 3, the third, sixth and ninth match get the fault. One that is let through may still
    // meet a later fault in the list.
    if (fault.every > 1 && ++faultMatches[index] % fault.every != 0) continue;
    // A failure always reports an error: error 0 would make a registry call
    // that is meant to fail succeed without data.
    Fault matched = fault;
    if (!matched.truncate && matched.error == 0) matched.error = win::kErrorGenFailure;
    return matched;
  }
  return std::nullopt;
}

void SimMachine::State::Misuse(const std::string& what) {
  misuses.push_back(what);
}

void SimMachine::State::ApplyTimeline() {
  // Searched afresh after each change, because a change may move the clock or edit the timeline.
  // Each pass removes an entry, and the loop ends when none is due.
  for (;;) {
    auto due = machine.timeline.end();
    for (auto it = machine.timeline.begin(); it != machine.timeline.end(); ++it) {
      // Picks the earliest change that is due; the strict `<` keeps list order for equal times.
      if (it->at <= machine.clock && (due == machine.timeline.end() || it->at < due->at)) due = it;
    }
    if (due == machine.timeline.end()) return;
    // Copied out because the erase ends `due`. The entry is gone before the change runs, so the
    // change may alter the timeline itself and is not applied twice.
    const std::function<void(Machine&)> apply = due->apply;
    applied.push_back(AppliedChange{due->at, due->description});
    machine.timeline.erase(due);
    if (apply) apply(machine);
  }
}

SimMachine::SimMachine(Machine machine, SimOptions options)
    : state_(std::make_unique<State>(std::move(machine), options)) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->ApplyTimeline();
}

SimMachine::~SimMachine() {
  {
    // The flag changes under the mutex so that a worker checking it there cannot miss the
    // notification. The lock ends with this block: held during the join, it would block a worker
    // that still needs it.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->workAvailable.notify_all();
  if (state_->worker.joinable()) state_->worker.join();
  // Comes after the join, when the worker thread can no longer run.
  ReleaseTrampolines(*state_);
}

void SimMachine::Edit(const std::function<void(Machine&)>& change) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Runs with the mutex held: a `change` that calls a locking SimMachine method would deadlock,
  // since std::mutex is not recursive.
  change(state_->machine);
  state_->ApplyTimeline();
}

Machine SimMachine::Snapshot() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->machine;
}

void SimMachine::SetClock(std::int64_t seconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The tick count follows the clock only forward: going from 100 to 160 adds 60 seconds of ticks,
  // while setting the clock back leaves them alone.
  if (seconds > state_->machine.clock) {
    state_->tickMicroseconds +=
        static_cast<std::uint64_t>(seconds - state_->machine.clock) * 1000000;
  }
  state_->machine.clock = seconds;
  state_->ApplyTimeline();
}

void SimMachine::State::AdvanceClock(std::int64_t seconds) {
  if (seconds > 0) tickMicroseconds += static_cast<std::uint64_t>(seconds) * 1000000;
  machine.clock += seconds;
  ApplyTimeline();
}

void SimMachine::State::Waited(std::uint32_t milliseconds) {
  std::uint64_t micro = std::uint64_t{milliseconds} * 1000;
  const std::uint64_t tick = machine.timerTickMicroseconds;
  // Rounds up to whole timer ticks: with 15625 microseconds a tick, a wait of 1 ms takes 15625 and
  // one of 16 ms takes 31250.
  if (tick != 0) micro = (micro + tick - 1) / tick * tick;
  tickMicroseconds += micro;
  // Without simulated waits the tick count still grows, but the clock stays.
  if (!machine.simulatedWaits) return;
  const std::uint64_t total = waitedMicroseconds + micro;
  // The clock holds whole seconds, so the rest is carried over: 900000 waited and 200000 more move
  // the clock by 1 and leave 100000.
  waitedMicroseconds = static_cast<std::uint32_t>(total % 1000000);
  if (total >= 1000000) {
    machine.clock += static_cast<std::int64_t>(total / 1000000);
    ApplyTimeline();
  }
}

std::uint32_t SimMachine::GetTickCount() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The sum wraps at 2^32 milliseconds, about 49.7 days, like the Windows counter.
  return state_->machine.tickCount + static_cast<std::uint32_t>(state_->tickMicroseconds / 1000);
}

void SimMachine::AdvanceClock(std::int64_t seconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->AdvanceClock(seconds);
}

std::int64_t SimMachine::Clock() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->machine.clock;
}

std::int64_t SimMachine::ClockMilliseconds() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->machine.clock * 1000 + state_->waitedMicroseconds / 1000;
}

std::vector<AppliedChange> SimMachine::TakeAppliedChanges() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return std::exchange(state_->applied, {});
}

std::vector<Request> SimMachine::Log() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->log;
}

void SimMachine::ClearLog() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->log.clear();
}

std::size_t SimMachine::Count(const std::string& api, const std::string& target) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return static_cast<std::size_t>(
      std::count_if(state_->log.begin(), state_->log.end(), [&](const Request& request) {
        // The API name must match exactly, the target as a fault's does. The log is the source, so
        // a quiet machine counts nothing.
        return request.api == api && TargetMatches(target, request.target);
      }));
}

std::vector<PostedMessage> SimMachine::Posted() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->posted;
}

std::uint64_t SimMachine::PostedCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->postedCount;
}

std::vector<std::string> SimMachine::Misuses() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->misuses;
}

std::size_t SimMachine::OpenHandles() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->openHandles;
}

std::size_t SimMachine::OpenKeys() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->openKeys;
}

std::size_t SimMachine::OpenSemaphores() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->openSemaphores;
}

std::int64_t SimMachine::ModuleReferences() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->moduleReferences;
}

std::size_t SimMachine::FailedHandleCloses() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->failedHandleCloses;
}

std::size_t SimMachine::FailedKeyCloses() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->failedKeyCloses;
}

std::uint64_t SimMachine::Served() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Taken from the numbering and not the log, so neither ClearLog nor quiet mode changes it, and
  // refused requests count too.
  return state_->nextSequence - 1;
}

bool SimMachine::GetVersionExA(win::OsVersionInfoA* info) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("GetVersionExA", {});
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return false;
  }
  if (state_->machine.versionQueryFails) {
    state_->Fail(request, win::kErrorGenFailure);
    return false;
  }
  // The size of OSVERSIONINFOA (148) or OSVERSIONINFOEXA (156).
  if (info == nullptr || (info->dwOSVersionInfoSize != 148 && info->dwOSVersionInfoSize != 156)) {
    state_->Fail(request, win::kErrorInsufficientBuffer);
    return false;
  }
  struct Release {
    std::uint32_t major, minor, build;
    const char* servicePack;
  };
  // An unknown platform keeps these zeros, and the call still succeeds.
  Release release{0, 0, 0, ""};
  switch (state_->machine.platformId) {
    case win::kVerPlatformWin32s:
      release = {3, 10, 0, ""};
      break;
    case win::kVerPlatformWin32Windows:
      // The high word repeats the version, 0x040A for 4.10; the low word 0x08AE is 2222.
      release = {4, 10, 0x040A08AE, " A"};  // Windows 98 Second Edition, build 2222
      break;
    case win::kVerPlatformWin32Nt:
      release = {5, 0, 2195, "Service Pack 4"};
      break;
    default:
      break;
  }
  info->dwMajorVersion = release.major;
  info->dwMinorVersion = release.minor;
  info->dwBuildNumber = release.build;
  info->dwPlatformId = state_->machine.platformId;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // At most size - 1 characters are copied, so the last zero of the cleared field stays as the
  // terminator.
  std::strncpy(info->szCSDVersion, release.servicePack, sizeof info->szCSDVersion - 1);
  request.succeeded = true;
  state_->Record(request);
  return true;
}

std::uint32_t SimMachine::GetLastError() {
  return lastError;
}

std::uint32_t SimMachine::RegisterWindowMessageA(const char* name) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("RegisterWindowMessageA", name ? name : "");
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return 0;
  }
  if (name == nullptr || *name == 0) {
    state_->Fail(request, win::kErrorInvalidParameter);
    return 0;
  }
  auto& messages = state_->messages;
  // A name registered before gets its old id, so all who register it agree on the message.
  if (const auto known = messages.find(name); known != messages.end()) {
    request.code = known->second;
    request.succeeded = true;
    state_->Record(request);
    return known->second;
  }
  const std::uint32_t first = state_->machine.messageId;
  if (first == 0) {
    state_->Fail(request, win::kErrorGenFailure);
    return 0;
  }
  // The first name gets the machine's id; later names the next free ids.
  std::uint32_t id = first;
  // The search steps up from the machine's id and wraps: with 0xFFFF taken it goes on at 0xC000.
  const auto taken = [&](std::uint32_t candidate) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const auto& entry) { return entry.second == candidate; });
  };
  while (taken(id)) id = id >= kLastMessageId ? kFirstMessageId : id + 1;
  messages[name] = id;
  request.code = id;
  request.succeeded = true;
  state_->Record(request);
  return id;
}

bool SimMachine::PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("PostMessageA", {});
  request.code = message;
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return false;
  }
  ++state_->postedCount;
  // With only counting asked for, the list stays empty while `postedCount` still grows.
  if (!state_->options.countPostedOnly) {
    state_->posted.push_back(PostedMessage{window, message, wParam, lParam});
  }
  request.succeeded = true;
  state_->Record(request);
  return true;
}

std::int64_t SimMachine::Time() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Reads the clock without making a request, so it takes no number, leaves no log entry and meets
  // no fault.
  return state_->machine.clock;
}

void SimMachine::RegisterExtensionModule(std::uintptr_t moduleInstance) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("RegisterExtensionModule", {});
  request.code = static_cast<std::uint32_t>(moduleInstance);
  request.succeeded = true;
  state_->Record(request);
}

}  // namespace tlx::sim
