// Case-insensitive comparison of driver names. Only the ASCII letters fold, so
// a byte of a multibyte character never compares equal to a letter it is not;
// every name compared against is plain ASCII.
#ifndef TLXSCAN_COMMON_NO_CASE_H
#define TLXSCAN_COMMON_NO_CASE_H

#include <string_view>

namespace tlx {

inline char FoldAsciiCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whole names only: "aic78xx" does not equal "aic78xx2".
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

}  // namespace tlx

#endif  // TLXSCAN_COMMON_NO_CASE_H
