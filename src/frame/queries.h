// The Ex queries behind the exports, one per layer. Each takes the caller's
// record buffer, the layer's key bytes, a record offset, a length and a
// selector (only its low byte counts) and returns QueryOk, QueryBadRequest or
// QueryNotFound. They may throw (an allocation during the lazy build); the
// exports keep every exception inside the library.
#ifndef TLXSCAN_FRAME_QUERIES_H
#define TLXSCAN_FRAME_QUERIES_H

#include <cstdint>

namespace tlx {

// Key: controller key.
std::uint32_t QueryController(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                              std::uint32_t length, std::uint32_t selector);
// Key: controller key, bus number.
std::uint32_t QueryBus(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                       std::uint32_t length, std::uint32_t selector);
// Key: controller key, bus number, target id.
std::uint32_t QueryDevice(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                          std::uint32_t length, std::uint32_t selector);
// Key: controller key, bus number, target id, LUN.
std::uint32_t QueryLun(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                       std::uint32_t length, std::uint32_t selector);
// Key: controller key, bus number, target id, LUN.
std::uint32_t QueryDisk(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                        std::uint32_t length, std::uint32_t selector);

}  // namespace tlx

#endif  // TLXSCAN_FRAME_QUERIES_H
