/*
 * Cuts one end of a string in place, up to the nearest character worth keeping.
 */
#include "scsi/trim.h"

namespace tlx {
namespace {

constexpr const char* kTrimmed = "\n \t";

}  // namespace

void TrimLeading(std::string& text) {
  const std::size_t first = text.find_first_not_of(kTrimmed);
  // A text with nothing to keep becomes empty.
  text.erase(0, first == std::string::npos ? text.size() : first);
}

void TrimTrailing(std::string& text) {
  const std::size_t last = text.find_last_not_of(kTrimmed);
  text.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace tlx
