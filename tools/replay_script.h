// Scenario files for `tlxscan replay` (docs/replay-format.md): one step per
// line. The whole file is checked before any step runs; a problem is reported
// with the file's path and the line and column of the word at fault.
#ifndef TLXSCAN_TOOLS_REPLAY_SCRIPT_H
#define TLXSCAN_TOOLS_REPLAY_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "machine_edit.h"
#include "query_command.h"

namespace tlx::tool {

inline constexpr std::size_t kMaxScriptSize = 1 << 20;  // bytes

struct ScriptWord {
  std::string text;
  int column = 0;  // 1-based
};

struct ClockStep {  // clock SECONDS, advance [-]SECONDS
  std::int64_t seconds = 0;
  bool advance = false;  // by `seconds`, else to `seconds`
};
struct QueryStep {  // query LAYER KEY... [options]
  QueryRequest request;
};
struct CleanUpStep {};  // cleanup
struct ListStep {};     // list
// unit, aspi-unit, drive, port, volume, registry-dword: a change of the
// machine. `column` is where the step names what must exist for it (the
// unit, drive or port; the drive a volume lies on), for a problem found when
// the step runs.
struct ChangeStep {
  sim::MachineEdit edit;
  int column = 0;
};
using StepAction = std::variant<ClockStep, QueryStep, CleanUpStep, ListStep, ChangeStep>;

struct Step {
  int line = 0;
  std::string text;  // the line as written, without its comment
  StepAction action;
};

struct Script {
  std::string path;
  std::optional<std::string> machinePath;  // `machine PATH`, relative to the script's folder
  std::vector<Step> steps;
};

struct ScriptError {
  std::string path;
  int line = 0;
  int column = 0;
  std::string message;
  // "path:line:column: message".
  std::string ToString() const;
};

// Parses the text of a scenario file; `path` names it in errors and is the
// base of a relative machine path.
bool ParseScript(const std::string& text, const std::string& path, Script* script,
                 ScriptError* error);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_REPLAY_SCRIPT_H
