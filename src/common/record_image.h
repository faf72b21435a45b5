// A node's record as it stands after discovery: the bytes of every field that
// does not change afterwards, written once by the record query (record_slice.h)
// and kept in the node, so that a query copies them instead of writing them
// field by field.
#ifndef TLXSCAN_COMMON_RECORD_IMAGE_H
#define TLXSCAN_COMMON_RECORD_IMAGE_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace tlx {

template <std::size_t Size>
struct RecordImage {
  std::array<std::uint8_t, Size> bytes{};
  bool built = false;
};

}  // namespace tlx

#endif  // TLXSCAN_COMMON_RECORD_IMAGE_H
