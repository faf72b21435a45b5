// The capture's round trip for any machine file: the library runs on the
// machine under the recorder, the recording becomes a machine file, and the
// library runs again on it; the records, the request log and the broadcasts
// must be the same. The input is the machine file itself, so a finding is a
// machine file to load with `tlxscan --machine`. What a capture cannot keep
// by its nature (docs/capture.md) is taken out of the machine first: changes
// over time and the time commands and waits take, faults that hit only some
// of their requests; so is what the simulator does not answer the same way
// twice: a request completed after its abort (on the manager's thread, in
// real time) and a direct transfer under an alignment mask above a page,
// which the library does not honour (its outcome depends on where the heap
// puts the buffer).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture_round_trip.h"
#include "machine_file.h"

namespace {

void LeaveOutWhatACaptureCannotKeep(tlx::sim::Machine& machine) {
  machine.timeline.clear();
  machine.simulatedWaits = false;
  if (machine.aspi.completion == tlx::sim::AspiCompletion::AfterAbort) {
    machine.aspi.completion = tlx::sim::AspiCompletion::Never;
  }
  machine.aspi.statusBeforePost = false;
  const auto timeless = [](tlx::sim::Unit& unit) { unit.commandSeconds.clear(); };
  for (auto& [number, port] : machine.ports) {
    port.alignmentMask &= 0xFFF;
    for (tlx::sim::Unit& unit : port.units) timeless(unit);
  }
  for (tlx::sim::AspiAdapter& adapter : machine.aspi.adapters) {
    for (auto& [address, target] : adapter.targets) timeless(target.unit);
  }
  std::vector<tlx::sim::Fault> faults;
  for (const tlx::sim::Fault& fault : machine.faults) {
    if (fault.every <= 1 && !fault.sequence) faults.push_back(fault);
  }
  machine.faults = faults;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tlx::sim::MachineFileResult loaded = tlx::sim::LoadMachineText(text, "input.json");
  if (!loaded) return 0;
  LeaveOutWhatACaptureCannotKeep(*loaded.machine);
  const tlx::tool::RoundTrip trip = tlx::tool::CaptureRoundTrip(*loaded.machine);
  if (trip.problem) {
    std::fprintf(stderr, "capture round trip: %s\nthe machine's requests:\n%s\ncaptured:\n%s\n",
                 trip.problem->c_str(), trip.trace.c_str(), trip.captured.c_str());
    std::abort();
  }
  return 0;
}
