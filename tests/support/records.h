// Calls the exported queries the way a client does and keeps what they wrote.
// The record buffer is filled with a canary first, so a test sees exactly
// which bytes a query wrote.
#ifndef TLXSCAN_TESTS_SUPPORT_RECORDS_H
#define TLXSCAN_TESTS_SUPPORT_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tlxscan.h"

namespace tlx::test {

inline constexpr std::uint8_t kCanary = 0xA5;

using QueryExFunction = std::uint32_t(TLXSCAN_CALL*)(std::uint8_t*, const std::uint8_t*,
                                                     std::uint32_t, std::uint32_t, std::uint32_t);

struct Slice {
  std::uint32_t status = 0;
  std::vector<std::uint8_t> record;  // the whole record buffer

  std::uint8_t U8(std::size_t at) const { return record.at(at); }
  std::uint16_t U16(std::size_t at) const;
  std::uint32_t U32(std::size_t at) const;
  // The field's bytes up to the first zero byte.
  std::string Text(std::size_t at, std::size_t width) const;
  std::vector<std::uint8_t> Bytes(std::size_t at, std::size_t count) const;
  // True when no byte in [from, to) was written.
  bool Untouched(std::size_t from, std::size_t to) const;
  bool Untouched() const { return Untouched(0, record.size()); }
};

// Runs `query` on a canary-filled buffer of `recordSize` bytes; a null `key`
// pointer is passed when `key` is null.
Slice RunQuery(QueryExFunction query, std::size_t recordSize, const std::vector<std::uint8_t>* key,
               std::uint32_t offset, std::uint32_t length, std::uint32_t selector);

Slice QueryController(std::uint8_t key, std::uint32_t offset = 0,
                      std::uint32_t length = TLXSCAN_CONTROLLER_RECORD_SIZE,
                      std::uint32_t selector = 0);
Slice QueryBus(std::uint8_t controller, std::uint8_t bus, std::uint32_t offset = 0,
               std::uint32_t length = TLXSCAN_BUS_RECORD_SIZE, std::uint32_t selector = 0);
Slice QueryDevice(std::uint8_t controller, std::uint8_t bus, std::uint8_t target,
                  std::uint32_t offset = 0, std::uint32_t length = TLXSCAN_DEVICE_RECORD_SIZE,
                  std::uint32_t selector = 0);
Slice QueryLun(std::uint8_t controller, std::uint8_t bus, std::uint8_t target, std::uint8_t lun,
               std::uint32_t offset = 0, std::uint32_t length = TLXSCAN_LUN_RECORD_SIZE,
               std::uint32_t selector = 0);
Slice QueryDisk(std::uint8_t controller, std::uint8_t bus, std::uint8_t target, std::uint8_t lun,
                std::uint32_t offset = 0, std::uint32_t length = TLXSCAN_DISK_RECORD_SIZE,
                std::uint32_t selector = 0);

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_SUPPORT_RECORDS_H
