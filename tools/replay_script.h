// Scenario files for `tlxscan replay` (docs/replay-format.md): one step per
// line. The whole file is checked before any step runs; a problem is reported
// with the file's path and the line and column of the word at fault.
#ifndef TLXSCAN_TOOLS_REPLAY_SCRIPT_H
#define TLXSCAN_TOOLS_REPLAY_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "query_command.h"

namespace tlx::tool {

inline constexpr std::size_t kMaxScriptSize = 1 << 20;  // bytes

struct ScriptWord {
  std::string text;
  int column = 0;  // 1-based
};

// Which simulated unit a change is for.
struct UnitAddress {
  bool aspi = false;  // an ASPI target (adapter:target:lun), else a port's unit
  std::uint8_t port = 0, pathId = 0, targetId = 0, lun = 0;  // adapter in `port` for ASPI
  ScriptWord word;                                           // where the address was written
};

enum class StepKind {
  kClock,           // clock SECONDS
  kAdvance,         // advance [-]SECONDS
  kQuery,           // query LAYER KEY... [options]
  kCleanUp,         // cleanup
  kList,            // list
  kLogPage,         // unit ADDR log-page ASC ASCQ | none
  kLogPageBytes,    // unit ADDR log-page-bytes HH...
  kReadCapacity,    // unit ADDR read-capacity LAST-LBA BLOCK-LENGTH | none
  kCheckCondition,  // unit ADDR check-condition OPCODE on|off
  kRemoveUnit,      // unit ADDR remove
  kDriveGeometry,   // drive N geometry CYLINDERS TRACKS SECTORS BYTES | none
  kDriveOpens,      // drive N opens yes|no
  kPortOpens,       // port N opens yes|no
  kVolume,          // volume X: drive N | none
  kRegistryDword,   // registry-dword KEY NAME VALUE
};

struct Step {
  int line = 0;
  std::string text;  // the line as written, without its comment
  StepKind kind = StepKind::kClock;
  std::int64_t number = 0;  // seconds; drive, port number; opcode
  bool flag = false;        // on/yes; false also for "none"
  bool none = false;        // the "none" form of a change
  UnitAddress unit;
  std::vector<std::uint8_t> bytes;    // log-page-bytes
  std::vector<std::uint32_t> values;  // ASC ASCQ; read capacity; geometry
  char letter = 0;                    // volume
  std::string keyPath, valueName;     // registry-dword
  QueryRequest query;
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
