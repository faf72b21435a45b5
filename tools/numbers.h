// Numbers as users type them on the command line and in scenario files:
// decimal, or hexadecimal after "0x".
#ifndef TLXSCAN_TOOLS_NUMBERS_H
#define TLXSCAN_TOOLS_NUMBERS_H

#include <cstdint>
#include <optional>
#include <string>

namespace tlx::tool {

// The value of `text` when it is a whole number no greater than `max`.
// No sign, no blanks, no octal: "010" is ten.
std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t max);

// Like ParseNumber, but also accepts a leading '-' (for clock steps backwards).
std::optional<std::int64_t> ParseSignedNumber(const std::string& text, std::int64_t min,
                                              std::int64_t max);

// A non-negative number of seconds with an optional fraction ("2", "0.5"),
// in milliseconds.
std::optional<std::int64_t> ParseSeconds(const std::string& text, std::int64_t maxSeconds);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_NUMBERS_H
