// Positions in JSON text. The JSON parser keeps no positions in the values it
// builds, so a machine file that parses but is wrong is located afterwards by
// walking the text again to the value at fault.
#ifndef TLXSCAN_SIM_JSON_POSITIONS_H
#define TLXSCAN_SIM_JSON_POSITIONS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tlx::sim {

// 1-based line and column; a column counts bytes, a tab is one.
struct TextPosition {
  int line = 1;
  int column = 1;
};

TextPosition PositionOf(std::string_view text, std::size_t offset);

// The offset of the first bracket, outside strings, that opens a level deeper
// than `maxDepth`. Works on any text, valid JSON or not.
std::optional<std::size_t> FindDeepNesting(std::string_view text, int maxDepth);

// The rest works on text that the JSON parser has accepted, nested no deeper
// than FindDeepNesting allowed.

struct DuplicateKey {
  std::size_t offset = 0;  // of the second occurrence of the key
  std::string key;
};

// The first key that occurs twice in one object, in text order.
std::optional<DuplicateKey> FindDuplicateKey(std::string_view text);

struct JsonLocation {
  std::size_t value = 0;           // offset of the value's first byte
  std::optional<std::size_t> key;  // offset of the key naming it, for object members
};

// Where the value reached by `path` starts: object keys, and array indexes in
// decimal. Empty when the path leads nowhere.
std::optional<JsonLocation> FindJsonLocation(std::string_view text,
                                             const std::vector<std::string>& path);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_JSON_POSITIONS_H
