/*
 * Runs the library twice and compares what came out: first on the given simulated machine with a
 * recorder in between, then on a machine loaded from that recording's JSON text. Both runs go
 * through Run, which hands the platform to the library through platform::Install, so the platform
 * must be in place before the library opens and stay until it has closed. Run returns copies of
 * what it saw, and Difference turns the first mismatch into a message.
 */
#include "capture_round_trip.h"

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "capture_machine.h"
#include "json_report.h"
#include "library_client.h"
#include "machine_file.h"
#include "recording_platform.h"
#include "sim_machine.h"
#include "trace_lines.h"
#include "tree_walk.h"

namespace tlx::tool {
namespace {

// Holds copies, since the simulated machine and the recorder are gone by the time two runs are
// compared. The recording stays empty for a run without the recorder.
struct MachineRun {
  Json inventory;
  std::vector<sim::Request> log;
  std::vector<sim::PostedMessage> posted;
  record::Recording recording;
};

// Attach, a walk that reads every record of every node, detach; with the
// recorder between the library and the machine when `record` is set.
MachineRun Run(sim::Machine machine, bool record) {
  sim::SimOptions options;
  options.postAtOnce = true;
  auto simulated = std::make_unique<sim::SimMachine>(std::move(machine), options);
  std::unique_ptr<record::RecordingPlatform> recorder;
  if (record) recorder = std::make_unique<record::RecordingPlatform>(*simulated);
  platform::Install(recorder ? static_cast<platform::Platform*>(recorder.get()) : simulated.get());
  MachineRun run;
  {
    // The client's life ends with this block, so the detach runs while the platform is still
    // installed and its requests reach the log copied below.
    std::unique_ptr<LibraryClient> library = OpenLibrary(nullptr);
    run.inventory = InventoryJson(WalkTree(*library));
  }
  platform::Install(nullptr);
  run.log = simulated->Log();
  run.posted = simulated->Posted();
  simulated.reset();  // its ASPI thread may be in the recorder until it ends
  if (recorder) run.recording = {recorder->Exchanges(), recorder->FirstClock()};
  return run;
}

// The calls of the ASPI manager's thread (`manager`: the releases of
// posted requests' semaphores) or of the library's, each in its order.
std::vector<sim::Request> OneThread(const std::vector<sim::Request>& log, bool manager) {
  // How the two threads interleave can vary between runs, so a log of A, ReleaseSemaphore, B is
  // compared as A, B and, separately, ReleaseSemaphore.
  std::vector<sim::Request> calls;
  for (const sim::Request& request : log) {
    if ((request.api == "ReleaseSemaphore") == manager) calls.push_back(request);
  }
  return calls;
}

std::string Describe(const sim::Request& r) {
  std::ostringstream text;
  text << "#" << r.sequence << " " << r.api << " " << r.target << " code " << r.code;
  if (!r.cdb.empty()) text << " opcode " << static_cast<unsigned>(r.cdb[0]);
  text << " target " << static_cast<unsigned>(r.targetId) << " lun " << static_cast<unsigned>(r.lun)
       << " in " << r.inSize << " out " << r.outSize
       << (r.succeeded ? " ok" : " failed, error " + std::to_string(r.error));
  return text.str();
}

// The sequence number is not compared, so requests that differ only in it still match.
bool SameRequest(const sim::Request& a, const sim::Request& b) {
  return a.api == b.api && a.target == b.target && a.code == b.code && a.cdb == b.cdb &&
         a.targetId == b.targetId && a.lun == b.lun && a.inSize == b.inSize &&
         a.outSize == b.outSize && a.succeeded == b.succeeded && a.error == b.error;
}

std::optional<std::string> Difference(const MachineRun& original, const MachineRun& replayed) {
  if (replayed.inventory != original.inventory) {
    const Json patch = Json::diff(original.inventory, replayed.inventory);
    return "records differ; from the machine's to the replay's: " + patch.dump();
  }
  for (const bool manager : {false, true}) {
    const std::vector<sim::Request> a = OneThread(original.log, manager);
    const std::vector<sim::Request> b = OneThread(replayed.log, manager);
    // Runs to the end of the longer log: with three requests against two, the third has no partner
    // and is reported against "(none)".
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
      if (i < a.size() && i < b.size() && SameRequest(a[i], b[i])) continue;
      return std::string("request logs differ") + (manager ? " (ASPI manager's thread)" : "") +
             ":\n  machine: " + (i < a.size() ? Describe(a[i]) : "(none)") +
             "\n  replay:  " + (i < b.size() ? Describe(b[i]) : "(none)");
    }
  }
  // Equal counts also keep the index into the replay's broadcasts in range below.
  if (replayed.posted.size() != original.posted.size()) {
    return "broadcasts differ: " + std::to_string(original.posted.size()) + " on the machine, " +
           std::to_string(replayed.posted.size()) + " in the replay";
  }
  for (std::size_t i = 0; i < original.posted.size(); ++i) {
    const sim::PostedMessage& a = original.posted[i];
    const sim::PostedMessage& b = replayed.posted[i];
    if (a.window != b.window || a.message != b.message || a.wParam != b.wParam ||
        a.lParam != b.lParam) {
      return "broadcast " + std::to_string(i) + " differs";
    }
  }
  return std::nullopt;
}

}  // namespace

RoundTrip CaptureRoundTrip(const sim::Machine& machine) {
  const MachineRun original = Run(machine, true);
  RoundTrip trip;
  // Written as the capture command writes its file.
  trip.captured = CapturedMachine(original.recording.exchanges, original.recording.firstClock)
                      .dump(1, ' ', false, Json::error_handler_t::replace);
  // Filled before the load, so the trace is there even when the capture does not load.
  for (const record::Exchange& exchange : original.recording.exchanges) {
    trip.trace += record::TraceLine(exchange) + "\n";
  }
  sim::MachineFileResult loaded = sim::LoadMachineText(trip.captured, "captured.json");
  if (!loaded) {
    trip.problem = "the capture does not load: " + loaded.error.ToString();
    return trip;
  }
  // The loaded machine is moved, as nothing needs it afterwards; the first run copied the
  // caller's.
  trip.problem = Difference(original, Run(std::move(*loaded.machine), false));
  return trip;
}

}  // namespace tlx::tool
