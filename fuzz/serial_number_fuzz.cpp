// The unit serial number page (INQUIRY, vital product data page 0x80) and the
// trimming of its text. Input: the page the SCSI disk returns (a length byte,
// then the bytes), then the script of library operations; a script step may
// give the unit a new page. The page's bytes are also trimmed directly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base_machine.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "library_run.h"
#include "scsi/trim.h"

namespace {

bool IsTrimmed(char c) {
  return c == '\n' || c == ' ' || c == '\t';
}

void CheckTrimming(const std::string& text) {
  std::string leading = text;
  tlx::TrimLeading(leading);
  FUZZ_CHECK(leading.empty() || !IsTrimmed(leading.front()));
  FUZZ_CHECK(text.size() >= leading.size() &&
             text.compare(text.size() - leading.size(), leading.size(), leading) == 0);

  std::string trailing = text;
  tlx::TrimTrailing(trailing);
  FUZZ_CHECK(trailing.empty() || !IsTrimmed(trailing.back()));
  FUZZ_CHECK(text.compare(0, trailing.size(), trailing) == 0);

  std::string both = text;
  tlx::TrimTrailing(both);
  tlx::TrimLeading(both);
  std::string again = both;
  tlx::TrimTrailing(again);
  tlx::TrimLeading(again);
  FUZZ_CHECK(again == both);
  FUZZ_CHECK(text.find(both) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tlx::fuzz::FuzzInput input(data, size);
  const tlx::sim::Bytes page = input.SizedBytes();
  CheckTrimming(std::string(page.begin(), page.end()));

  tlx::sim::Machine machine = tlx::fuzz::BaseMachine();
  tlx::fuzz::ScsiDisk(machine).serialNumberPage = page;
  tlx::fuzz::RunLibrary(std::move(machine), input,
                        [](tlx::sim::SimMachine& simulated, tlx::fuzz::FuzzInput& script) {
                          const bool absent = (script.U8() & 7) == 0;
                          const tlx::sim::Bytes next = script.SizedBytes();
                          simulated.Edit([&](tlx::sim::Machine& changed) {
                            auto& unit = tlx::fuzz::ScsiDisk(changed);
                            if (absent) {
                              unit.serialNumberPage.reset();
                            } else {
                              unit.serialNumberPage = next;
                            }
                          });
                        });
  return 0;
}
