// The structure-aware target: a whole machine decoded from the input (ports,
// their inquiry data and registry entries, units and every reply they give,
// physical drives and their geometry, volumes, ASPI adapters, VWIN32 drive
// maps and injected faults), then the tree build, every query and the
// operations the rest of the input asks for.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fuzz_input.h"
#include "library_run.h"
#include "machine_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tlx::fuzz::FuzzInput input(data, size);
  tlx::sim::Machine machine = tlx::fuzz::DecodeMachine(input);
  tlx::fuzz::RunLibrary(std::move(machine), input);
  return 0;
}
