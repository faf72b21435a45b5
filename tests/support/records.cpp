/*
 * Runs the library's Ex queries on records filled with a canary byte, and reads fields out of the
 * result. The typed query functions build the key from its address parts, choose the record size
 * and pass both to RunQuery, which returns status and record together as a Slice. Because the
 * record is full size and filled beforehand, a test can check the requested range and also that
 * the bytes around it were not touched.
 */
#include "support/records.h"

namespace tlx::test {

std::uint16_t Slice::U16(std::size_t at) const {
  // Little-endian: the bytes 34 12 give 0x1234.
  return static_cast<std::uint16_t>(record.at(at) | (record.at(at + 1) << 8));
}

std::uint32_t Slice::U32(std::size_t at) const {
  std::uint32_t value = 0;
  // Goes from the highest byte down to the lowest. The decrement sits in the condition so that the
  // unsigned index stops after 0 instead of wrapping round.
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | record.at(at + i);
  return value;
}

std::string Slice::Text(std::size_t at, std::size_t width) const {
  std::string text;
  // Ends at the first zero or after `width` bytes, so a field filled to its last byte needs no
  // terminator.
  for (std::size_t i = 0; i < width && record.at(at + i) != 0; ++i) {
    text.push_back(static_cast<char>(record[at + i]));
  }
  return text;
}

std::vector<std::uint8_t> Slice::Bytes(std::size_t at, std::size_t count) const {
  // Unlike the other readers this has no bounds check: `at + count` must not exceed the record
  // size.
  return std::vector<std::uint8_t>(record.begin() + static_cast<std::ptrdiff_t>(at),
                                   record.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// The range excludes `to`, and an empty range counts as untouched. A query that wrote the canary
// value itself would go unnoticed.
bool Slice::Untouched(std::size_t from, std::size_t to) const {
  for (std::size_t i = from; i < to; ++i) {
    if (record.at(i) != kCanary) return false;
  }
  return true;
}

Slice RunQuery(QueryExFunction query, std::size_t recordSize, const std::vector<std::uint8_t>* key,
               std::uint32_t offset, std::uint32_t length, std::uint32_t selector) {
  Slice slice;
  slice.record.assign(recordSize, kCanary);
  // A null `key` is passed on as a null pointer, which lets tests try a query without one.
  // Otherwise the vector must hold as many bytes as the query reads.
  slice.status = query(slice.record.data(), key ? key->data() : nullptr, offset, length, selector);
  return slice;
}

Slice QueryController(std::uint8_t key, std::uint32_t offset, std::uint32_t length,
                      std::uint32_t selector) {
  // The braces make a vector holding this one byte. Parentheses would make `key` the number of
  // elements.
  const std::vector<std::uint8_t> bytes{key};
  return RunQuery(GetScsiControllerEx, TLXSCAN_CONTROLLER_RECORD_SIZE, &bytes, offset, length,
                  selector);
}

Slice QueryBus(std::uint8_t controller, std::uint8_t bus, std::uint32_t offset,
               std::uint32_t length, std::uint32_t selector) {
  const std::vector<std::uint8_t> bytes{controller, bus};
  return RunQuery(GetScsiBusEx, TLXSCAN_BUS_RECORD_SIZE, &bytes, offset, length, selector);
}

Slice QueryDevice(std::uint8_t controller, std::uint8_t bus, std::uint8_t target,
                  std::uint32_t offset, std::uint32_t length, std::uint32_t selector) {
  const std::vector<std::uint8_t> bytes{controller, bus, target};
  return RunQuery(GetScsiDeviceEx, TLXSCAN_DEVICE_RECORD_SIZE, &bytes, offset, length, selector);
}

Slice QueryLun(std::uint8_t controller, std::uint8_t bus, std::uint8_t target, std::uint8_t lun,
               std::uint32_t offset, std::uint32_t length, std::uint32_t selector) {
  const std::vector<std::uint8_t> bytes{controller, bus, target, lun};
  return RunQuery(GetScsiLunEx, TLXSCAN_LUN_RECORD_SIZE, &bytes, offset, length, selector);
}

Slice QueryDisk(std::uint8_t controller, std::uint8_t bus, std::uint8_t target, std::uint8_t lun,
                std::uint32_t offset, std::uint32_t length, std::uint32_t selector) {
  // The same four-byte key as for a LUN, ordered from controller to LUN, but with the disk query
  // and the disk record's size.
  const std::vector<std::uint8_t> bytes{controller, bus, target, lun};
  return RunQuery(GetScsiDiskEx, TLXSCAN_DISK_RECORD_SIZE, &bytes, offset, length, selector);
}

}  // namespace tlx::test
