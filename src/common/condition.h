// Conditions (1 to 4, greater is worse) and how a layer arrives at one: a
// logical unit maps its unit status code, a device maps its own status the
// same way, and every layer above takes the worst Condition of its children.
#ifndef TLXSCAN_COMMON_CONDITION_H
#define TLXSCAN_COMMON_CONDITION_H

#include <array>
#include <cstdint>

#include "tlxscan.h"

namespace tlx {

inline constexpr std::uint8_t kConditionOther = TLXSCAN_CONDITION_OTHER;
inline constexpr std::uint8_t kConditionOk = TLXSCAN_CONDITION_OK;
inline constexpr std::uint8_t kConditionDegraded = TLXSCAN_CONDITION_DEGRADED;
inline constexpr std::uint8_t kConditionFailed = TLXSCAN_CONDITION_FAILED;

// The start value a controller or bus takes from its own status: 2, 3 and 4
// stand as they are, anything else counts as 1.
inline std::uint8_t ConditionFromStatus(std::uint8_t status) {
  return status >= kConditionOk && status <= kConditionFailed ? status : kConditionOther;
}

// The greater value wins; a child value outside 2 to 4 changes nothing.
inline std::uint8_t WorseCondition(std::uint8_t current, std::uint8_t child) {
  if (child < kConditionOk || child > kConditionFailed) return current;
  return child > current ? child : current;
}

// Unit status code to Condition. Codes 1, 2 and 8 are the ones the logical
// units produce; the others are mapped all the same, and 0 and 10 to 255 give 1.
inline std::uint8_t UnitStatusToCondition(std::uint8_t code) {
  constexpr std::array<std::uint8_t, 10> kTable = {1, 1, 2, 4, 1, 1, 2, 4, 3, 3};
  return code < kTable.size() ? kTable[code] : kConditionOther;
}

}  // namespace tlx

#endif  // TLXSCAN_COMMON_CONDITION_H
