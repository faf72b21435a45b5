// The machine-file loader: any text, JSON or not. It must report a problem
// with a place inside the text, or give a machine; either way without a
// crash, a hang or unbounded growth. A machine it gives is encoded as the
// machine target's seeds are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "fuzz_check.h"
#include "machine_codec.h"
#include "machine_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tlx::sim::MachineFileResult result = tlx::sim::LoadMachineText(text, "fuzz.json");
  if (!result) {
    FUZZ_CHECK(result.error.kind == tlx::sim::MachineFileError::Kind::Invalid);
    FUZZ_CHECK(!result.error.message.empty());
    FUZZ_CHECK(result.error.line >= 0 && result.error.column >= 0);
    // A position names a line of the text (or the one just past its end).
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    FUZZ_CHECK(static_cast<std::size_t>(result.error.line) <= lines + 1);
    return 0;
  }
  volatile std::size_t encoded = tlx::fuzz::EncodeMachine(*result.machine).size();
  (void)encoded;
  return 0;
}
