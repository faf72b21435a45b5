// What a command runs against: the library, loaded on the real machine
// (Windows) or on a simulated one (host builds), and the broadcasts that the
// machine saw posted.
#ifndef TLXSCAN_TOOLS_SESSION_H
#define TLXSCAN_TOOLS_SESSION_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange.h"
#include "json_report.h"
#include "library_client.h"
#include "tool.h"

namespace tlx::tool {

struct Broadcast {
  std::uintptr_t window = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::string name;  // "device info" for the library's message, else the message's name
};

struct SessionOptions {
  std::optional<std::string> machinePath;  // host builds: the machine file; none: the demo
  // Where the session leaves the recording of every request the library made,
  // when it is closed; null: nothing is recorded.
  record::Recording* recording = nullptr;
};

// Why a session could not be opened, with the exit status it calls for.
struct SessionError {
  int exitStatus = 0;
  std::string message;
  std::optional<std::string> path;
  std::optional<int> line, column;
};

class Session {
 public:
  virtual ~Session() = default;
  virtual LibraryClient& Library() = 0;
  virtual MachineInfo Machine() const = 0;
  // The broadcasts seen since the last call, oldest first.
  virtual std::vector<Broadcast> TakeBroadcasts() = 0;
  // Watching starts: Windows opens the hidden top-level window that receives
  // broadcasts; host builds note the simulated clock.
  virtual void BeginWatch() = 0;
  // `elapsedMs` of real time have passed since BeginWatch; on host builds
  // the simulated clock follows, and the machine's timed changes with it.
  virtual void FollowRealTime(std::int64_t elapsedMs) = 0;
  // Waits about `ms`; Windows handles the window's messages meanwhile.
  virtual void Wait(std::int64_t ms, const Environment& environment) = 0;
  // True when opening the first SCSI port is refused (access denied): the
  // caller lacks the rights, which tells such a machine from one without
  // storage hardware.
  virtual bool FirstPortRefused() = 0;
};

// Null with `error` filled when the machine file or the library cannot be had.
std::unique_ptr<Session> OpenSession(const SessionOptions& options, SessionError* error);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_SESSION_H
