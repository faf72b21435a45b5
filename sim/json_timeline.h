// The "timeline" of a machine file: changes that take effect at clock times.
#ifndef TLXSCAN_SIM_JSON_TIMELINE_H
#define TLXSCAN_SIM_JSON_TIMELINE_H

#include <cstddef>
#include <cstdint>

#include "json_reader.h"
#include "machine.h"

namespace tlx::sim {

inline constexpr std::size_t kMaxTimedChanges = 4096;
inline constexpr std::int64_t kMaxClock = std::int64_t{1} << 62;

// Appends the changes to `machine.timeline`, in time order (file order among
// changes at the same time). Each change names a unit, drive, port, volume or
// ASPI target that `machine` must already have.
void ReadTimeline(JsonReader& reader, const JsonNode& node, Machine& machine);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_JSON_TIMELINE_H
