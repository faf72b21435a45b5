/*
 * Builds a simulated machine from a file or from the demo text, runs the library on it and reports
 * what the simulator saw. LoadMachine yields the machine or a filled-in error; HostSession then
 * takes ownership, installs the machine, or a recorder around it, as the platform and opens the
 * library. Later calls read the simulator's posted messages, clock and request log. The order of
 * construction and destruction matters, because the library works through the installed platform.
 */
#include "machine_source.h"

#include <utility>

#include "demo_machine.h"
#include "exit_status.h"
#include "machine_file.h"

namespace tlx::tool {
namespace {

constexpr std::uint32_t kErrorAccessDenied = 5;

bool NoCaseEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, whatever the locale: 'A' is 65 and becomes 97, which is 'a'.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<sim::Machine> LoadMachine(const SessionOptions& options, SessionError* error,
                                        MachineInfo* info) {
  sim::MachineFileResult result;
  if (options.machinePath) {
    *info = {"file", *options.machinePath};
    result = sim::LoadMachineFile(*options.machinePath);
  } else {
    *info = {"demo", std::string(kDemoMachineName)};
    const std::string text = DemoMachineText();
    if (text.empty()) {
      error->exitStatus = kExitUnavailable;
      error->message =
          "this tlxscan was built without its demo machine; name a machine file with "
          "--machine FILE";
      return std::nullopt;
    }
    result = sim::LoadMachineText(text, kDemoMachineName);
  }
  if (result) return std::move(*result.machine);
  const sim::MachineFileError& problem = result.error;
  // Only a file that could be opened has a faulty place to point at, so line and column are set in
  // the other branch alone.
  if (problem.kind == sim::MachineFileError::Kind::CannotOpen) {
    error->exitStatus = kExitNoInput;
    error->message = problem.ToString() + " (check the path given to --machine)";
  } else {
    error->exitStatus = kExitDataError;
    error->message = problem.ToString() + " (see docs/machine-format.md)";
    error->line = problem.line;
    error->column = problem.column;
  }
  error->path = problem.path;
  return std::nullopt;
}

HostSession::HostSession(sim::Machine machine, MachineInfo info, record::Recording* recording)
    : sim_(std::make_unique<sim::SimMachine>(std::move(machine))),
      recording_(recording),
      info_(std::move(info)) {
  if (recording_) recorder_ = std::make_unique<record::RecordingPlatform>(*sim_);
  // With a recorder, the library talks to it instead of the simulator. Either one must be in place
  // before OpenLibrary attaches.
  platform::Install(recorder_ ? static_cast<platform::Platform*>(recorder_.get()) : sim_.get());
  library_ = OpenLibrary(nullptr);
}

HostSession::~HostSession() {
  // The library detaches first, while the platform is still installed for any request the detach
  // makes.
  library_.reset();
  platform::Install(nullptr);
  // The simulated ASPI manager's thread may still be in the recorder,
  // finishing a completion routine's request: it ends first.
  sim_.reset();
  if (recorder_) *recording_ = {recorder_->Exchanges(), recorder_->FirstClock()};
}

std::vector<Broadcast> HostSession::TakeBroadcasts() {
  const std::vector<sim::PostedMessage> posted = sim_->Posted();
  const std::uint32_t deviceInfo = sim_->Snapshot().messageId;
  std::vector<Broadcast> broadcasts;
  // Starts after the messages handed out by earlier calls: with 5 posted and 3 seen, indexes 3 and
  // 4 are returned and the mark moves to 5.
  for (std::size_t i = broadcastsSeen_; i < posted.size(); ++i) {
    const sim::PostedMessage& m = posted[i];
    broadcasts.push_back({m.window, m.message, m.wParam, m.lParam,
                          m.message == deviceInfo ? "device info" : "message"});
  }
  broadcastsSeen_ = posted.size();
  return broadcasts;
}

void HostSession::BeginWatch() {
  watchStartClock_ = sim_->Clock();
}

void HostSession::FollowRealTime(std::int64_t elapsedMs) {
  // Counted from the start of the watch, so dropped fractions do not add up: 2500 ms gives start +
  // 2, 3000 ms start + 3.
  sim_->SetClock(watchStartClock_ + elapsedMs / 1000);
}

void HostSession::Wait(std::int64_t ms, const Environment& environment) {
  environment.sleepMs(ms);
}

// The simulator's log says how the library's first open of port 0 went.
bool HostSession::FirstPortRefused() {
  for (const sim::Request& request : sim_->Log()) {
    if (request.api == "CreateFileA" && NoCaseEqual(request.target, "\\\\.\\scsi0:")) {
      // The first matching open decides; later opens of the port are not looked at.
      return !request.succeeded && request.error == kErrorAccessDenied;
    }
  }
  return false;
}

std::unique_ptr<HostSession> OpenHostSession(const SessionOptions& options, SessionError* error) {
  MachineInfo info;
  std::optional<sim::Machine> machine = LoadMachine(options, error, &info);
  if (!machine) return nullptr;
  // The session keeps the recording as a pointer and fills it in its destructor, so a recording
  // must outlive the session.
  return std::make_unique<HostSession>(std::move(*machine), std::move(info), options.recording);
}

std::unique_ptr<Session> OpenSession(const SessionOptions& options, SessionError* error) {
  return OpenHostSession(options, error);
}

}  // namespace tlx::tool
