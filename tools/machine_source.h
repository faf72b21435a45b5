// Host builds: the simulated machine a command runs against, from --machine
// FILE or, without it, the built-in demo machine (examples/nt-server.json,
// embedded when the tool is built).
#ifndef TLXSCAN_TOOLS_MACHINE_SOURCE_H
#define TLXSCAN_TOOLS_MACHINE_SOURCE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "recording_platform.h"
#include "session.h"
#include "sim_machine.h"

namespace tlx::tool {

// Loads the machine; the error carries exit status 66 for a file that cannot
// be read and 65 for one that is not a valid machine, with its place.
std::optional<sim::Machine> LoadMachine(const SessionOptions& options, SessionError* error,
                                        MachineInfo* info);

// A session on a simulated machine: the machine is installed as the
// platform, then the library attached; closing detaches, then uninstalls.
class HostSession final : public Session {
 public:
  HostSession(sim::Machine machine, MachineInfo info, record::Recording* recording = nullptr);
  ~HostSession() override;

  sim::SimMachine& Sim() { return *sim_; }

  LibraryClient& Library() override { return *library_; }
  MachineInfo Machine() const override { return info_; }
  std::vector<Broadcast> TakeBroadcasts() override;
  void BeginWatch() override;
  void FollowRealTime(std::int64_t elapsedMs) override;
  void Wait(std::int64_t ms, const Environment& environment) override;
  bool FirstPortRefused() override;

 private:
  std::unique_ptr<sim::SimMachine> sim_;
  std::unique_ptr<record::RecordingPlatform> recorder_;
  record::Recording* recording_ = nullptr;
  std::unique_ptr<LibraryClient> library_;
  MachineInfo info_;
  std::size_t broadcastsSeen_ = 0;
  std::int64_t watchStartClock_ = 0;
};

std::unique_ptr<HostSession> OpenHostSession(const SessionOptions& options, SessionError* error);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_MACHINE_SOURCE_H
