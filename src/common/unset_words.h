// The fixed words of the records that no platform fills: 0xFFFFFFFF each.
#ifndef TLXSCAN_COMMON_UNSET_WORDS_H
#define TLXSCAN_COMMON_UNSET_WORDS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace tlx {

inline constexpr std::uint32_t kUnsetWord = 0xFFFFFFFFu;

template <std::size_t Count>
constexpr std::array<std::uint32_t, Count> UnsetWords() {
  std::array<std::uint32_t, Count> words{};
  for (std::uint32_t& word : words) word = kUnsetWord;
  return words;
}

}  // namespace tlx

#endif  // TLXSCAN_COMMON_UNSET_WORDS_H
