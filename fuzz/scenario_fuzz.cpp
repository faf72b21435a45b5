// The tool's scenario reader (tlxscan replay): any text. It must report a
// problem at a place inside the text, or give the steps; either way without a
// crash, a hang or unbounded growth.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "replay_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;

  tlx::tool::Script script;
  tlx::tool::ScriptError error;
  if (!tlx::tool::ParseScript(text, "fuzz.replay", &script, &error)) {
    FUZZ_CHECK(!error.message.empty());
    FUZZ_CHECK(error.path == "fuzz.replay");
    FUZZ_CHECK(error.line >= 0 && static_cast<std::size_t>(error.line) <= lines + 1);
    FUZZ_CHECK(error.column >= 0 && static_cast<std::size_t>(error.column) <= size + 1);
    return 0;
  }
  // At most one step per line, each numbered inside the text, in order.
  FUZZ_CHECK(script.steps.size() <= lines);
  int previous = 0;
  for (const tlx::tool::Step& step : script.steps) {
    FUZZ_CHECK(step.line > previous && static_cast<std::size_t>(step.line) <= lines);
    previous = step.line;
  }
  return 0;
}
