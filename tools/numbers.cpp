/*
 * Parses whole numbers, signed numbers and seconds, returning an empty optional for malformed or
 * out-of-range text. ParseNumber does the digit work and the range check; the other two split off
 * a sign or a fraction and hand it the rest.
 */
#include "numbers.h"

namespace tlx::tool {

std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t max) {
  std::size_t at = 0;
  unsigned base = 10;
  // A bare "0x" does not count as a prefix; it is read as decimal and refused at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  }
  if (at == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Tested before the multiplication, so value cannot overflow. With max 255, after "25" a 5
    // passes because (255 - 5) / 10 is 25, but a 6 gives 24 and is refused.
    if (digit > max || value > (max - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::optional<std::int64_t> ParseSignedNumber(const std::string& text, std::int64_t min,
                                              std::int64_t max) {
  if (!text.empty() && text[0] == '-') {
    // The lowest 64-bit value has no positive counterpart, so min is raised by 1 before it is
    // negated and the 1 is added back unsigned.
    const auto magnitude = ParseNumber(text.substr(1), static_cast<std::uint64_t>(-(min + 1)) + 1);
    if (!magnitude) return std::nullopt;
    if (*magnitude == 0) return 0;
    return -static_cast<std::int64_t>(*magnitude - 1) - 1;
  }
  const auto value = ParseNumber(text, max < 0 ? 0 : static_cast<std::uint64_t>(max));
  if (!value || max < 0) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::optional<std::int64_t> ParseSeconds(const std::string& text, std::int64_t maxSeconds) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const auto seconds = ParseNumber(whole, static_cast<std::uint64_t>(maxSeconds));
  // ParseNumber alone would accept "0x10", so the whole part is also checked for decimal digits
  // only.
  if (!seconds || whole.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::int64_t millis = static_cast<std::int64_t>(*seconds) * 1000;
  if (point == std::string::npos) return millis;
  const std::string fraction = text.substr(point + 1);
  if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  std::int64_t scale = 100;
  // Digits after the third are dropped, not rounded: "1.2345" gives 1000 + 200 + 30 + 4 = 1234 ms.
  for (std::size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10) {
    millis += (fraction[i] - '0') * scale;
  }
  return millis;
}

}  // namespace tlx::tool
