// A port's inquiry data as the whole library reads them: the bus, device and
// logical-unit discovery, the units' INQUIRY fields and the matching of
// physical drives and volumes to ports. Input: a flag byte, the bytes the SCSI
// port returns for IOCTL_SCSI_GET_INQUIRY_DATA (a 16-bit length, then at most
// 600 bytes; the library's buffer holds 512), then the script of library
// operations; a script step may replace the data.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base_machine.h"
#include "fuzz_input.h"
#include "library_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tlx::fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.U8();
  tlx::sim::Machine machine = tlx::fuzz::BaseMachine();
  machine.ports[tlx::fuzz::kScsiPort].rawInquiryData = input.LongBytes(600);
  // The IDE channel may report the same bytes.
  if ((flags & 1) != 0) {
    machine.ports[tlx::fuzz::kIdePort].rawInquiryData =
        machine.ports[tlx::fuzz::kScsiPort].rawInquiryData;
  }
  tlx::fuzz::RunLibrary(std::move(machine), input,
                        [](tlx::sim::SimMachine& simulated, tlx::fuzz::FuzzInput& script) {
                          const tlx::sim::Bytes next = script.LongBytes(600);
                          simulated.Edit([&](tlx::sim::Machine& changed) {
                            changed.ports[tlx::fuzz::kScsiPort].rawInquiryData = next;
                          });
                        });
  return 0;
}
