// The informational-exceptions replies: MODE SENSE(6) of the control page
// 0x1C, read when the unit is built, and LOG SENSE of page 0x2F, polled for
// the unit status. Input: a flag byte, the mode reply and the log reply (each
// a length byte, then the bytes; a clear flag bit makes the unit answer
// CHECK CONDITION instead), then the script of library operations; a script
// step may change the log page or make the unit stop answering it.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base_machine.h"
#include "fuzz_input.h"
#include "library_run.h"

namespace {

constexpr std::uint8_t kLogSense = 0x4D;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tlx::fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.U8();
  const tlx::sim::Bytes mode = input.SizedBytes();
  const tlx::sim::Bytes log = input.SizedBytes();

  tlx::sim::Machine machine = tlx::fuzz::BaseMachine();
  tlx::sim::Unit& disk = tlx::fuzz::ScsiDisk(machine);
  disk.modePage1C = (flags & 1) != 0 ? std::optional<tlx::sim::Bytes>(mode) : std::nullopt;
  disk.logPage2F = (flags & 2) != 0 ? std::optional<tlx::sim::Bytes>(log) : std::nullopt;
  // The IDE disk is given the same replies: it must never be asked for them.
  if ((flags & 4) != 0) {
    tlx::sim::Unit& ide = machine.ports[tlx::fuzz::kIdePort].units.front();
    ide.modePage1C = disk.modePage1C;
    ide.logPage2F = disk.logPage2F;
  }
  tlx::fuzz::RunLibrary(std::move(machine), input,
                        [](tlx::sim::SimMachine& simulated, tlx::fuzz::FuzzInput& script) {
                          const std::uint8_t change = script.U8();
                          const tlx::sim::Bytes next = script.SizedBytes();
                          simulated.Edit([&](tlx::sim::Machine& changed) {
                            tlx::sim::Unit& unit = tlx::fuzz::ScsiDisk(changed);
                            switch (change % 3) {
                              case 0:
                                unit.logPage2F = next;
                                break;
                              case 1:
                                unit.logPage2F.reset();
                                break;
                              default:
                                if (!unit.checkConditionOpcodes.erase(kLogSense)) {
                                  unit.checkConditionOpcodes.insert(kLogSense);
                                }
                                break;
                            }
                          });
                        });
  return 0;
}
