// Logical units, ASPI targets and drive geometry in machine files: the raw
// forms and the short forms that are built with the helpers of machine.h.
#ifndef TLXSCAN_SIM_JSON_UNITS_H
#define TLXSCAN_SIM_JSON_UNITS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"
#include "machine.h"
#include "machine_edit.h"

namespace tlx::sim {

inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;  // one hex value
inline constexpr std::size_t kMaxTextLength = 4096;       // one string
inline constexpr std::size_t kMaxSerialLength = 255;      // the page length is a byte

// The keys ReadUnitReplies reads.
inline const std::vector<std::string_view> kUnitReplyKeys = {
    "serial",         "serialNumberPage",      "modePage1C",     "logPage2F",
    "readCapacity",   "checkConditionOpcodes", "commandSeconds", "neverCompleteOpcodes",
    "ioErrorOpcodes", "checkConditionSense"};

UnitReplies ReadUnitReplies(const JsonObject& object);

// A unit of a port: its address, "claimed", and its identity and replies.
Unit ReadPortUnit(JsonReader& reader, const JsonNode& node);
// An ASPI target: its (target id, LUN), disk information and unit model.
AspiTarget ReadAspiTarget(JsonReader& reader, const JsonNode& node, std::uint8_t& targetId,
                          std::uint8_t& lun);

Geometry ReadGeometry(JsonReader& reader, const JsonNode& node);

// "C", "c" or "C:" -> 'C'; empty for anything else.
std::optional<char> ParseDriveLetter(std::string_view text);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_JSON_UNITS_H
