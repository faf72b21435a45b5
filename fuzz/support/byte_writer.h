// The writing side of FuzzInput: builds seed inputs field by field.
#ifndef TLXSCAN_FUZZ_SUPPORT_BYTE_WRITER_H
#define TLXSCAN_FUZZ_SUPPORT_BYTE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tlx::fuzz {

// Appends to a vector owned by the caller, which must outlive the writer. It keeps no position of
// its own, so several writers can append to one vector in turn.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void U8(std::uint32_t value) { out_.push_back(static_cast<std::uint8_t>(value)); }
  // Low byte first, as FuzzInput::U16 reads it: 0x1F0 goes out as F0 01.
  void U16(std::uint32_t value) {
    U8(value);
    U8(value >> 8);
  }
  void U32(std::uint32_t value) {
    U16(value);
    U16(value >> 16);
  }
  void Bytes(const std::vector<std::uint8_t>& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  // The counterparts of FuzzInput::SizedBytes and LongBytes: cut to `max`.
  void SizedBytes(const std::vector<std::uint8_t>& bytes, std::size_t max = 255) {
    const std::size_t count = bytes.size() < max ? bytes.size() : max;
    // `max` must not exceed 255: the length goes out as one byte, and 300 would be written as 44.
    U8(static_cast<std::uint32_t>(count));
    out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  }
  // The same with a 16-bit length, so `max` must stay within 65535.
  void LongBytes(const std::vector<std::uint8_t>& bytes, std::size_t max) {
    const std::size_t count = bytes.size() < max ? bytes.size() : max;
    U16(static_cast<std::uint32_t>(count));
    out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  }
  void SizedText(const std::string& text, std::size_t max = 255) {
    SizedBytes(std::vector<std::uint8_t>(text.begin(), text.end()), max);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace tlx::fuzz

#endif  // TLXSCAN_FUZZ_SUPPORT_BYTE_WRITER_H
