// The JSON documents of the tool: one versioned envelope around each
// command's data (docs/tool.md describes format version 1).
#ifndef TLXSCAN_TOOLS_JSON_REPORT_H
#define TLXSCAN_TOOLS_JSON_REPORT_H

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "tree_walk.h"

namespace tlx::tool {

using Json = nlohmann::ordered_json;

inline constexpr int kJsonFormatVersion = 1;

// Where the answers came from: the real machine, the demo machine or a file.
struct MachineInfo {
  std::string source;  // "windows", "demo", "file"
  std::optional<std::string> path;
};

// {"json_format_version", "tool", "command", "exit_status", "machine"}; the
// command adds its own members after these.
Json Envelope(const std::string& command, int exitStatus,
              const std::optional<MachineInfo>& machine);

// An error as JSON: {"message", "path", "line", "column"}, absent parts null.
Json ErrorJson(const std::string& message, const std::optional<std::string>& path = std::nullopt,
               std::optional<int> line = std::nullopt, std::optional<int> column = std::nullopt);

Json InventoryJson(const Inventory& inventory);

// A text of the hardware as a JSON string (its bytes read as ISO 8859-1).
Json TextJson(const std::optional<std::string>& text);

template <typename T>
Json Nullable(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Indented by two, one member per line, ending in a newline.
void WriteJson(const Json& document, std::ostream& out);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_JSON_REPORT_H
