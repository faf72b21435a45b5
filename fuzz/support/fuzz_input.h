// Splits one fuzz input into the values a target needs: whole integers and
// byte runs taken from the front, each shorter when the input runs out.
#ifndef TLXSCAN_FUZZ_SUPPORT_FUZZ_INPUT_H
#define TLXSCAN_FUZZ_SUPPORT_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tlx::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

  std::size_t left() const { return size_ - at_; }
  bool empty() const { return at_ == size_; }

  std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }

  std::uint16_t U16() {
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
  }

  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
  }

  bool Bool() { return (U8() & 1) != 0; }

  // Up to `count` bytes.
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    if (count > left()) count = left();
    std::vector<std::uint8_t> bytes(data_ + at_, data_ + at_ + count);
    at_ += count;
    return bytes;
  }

  // A run whose length is the next byte (at most `max`), then that many bytes.
  std::vector<std::uint8_t> SizedBytes(std::size_t max = 255) {
    std::size_t count = U8();
    if (count > max) count = max;
    return Bytes(count);
  }

  // A run whose length is the next 16-bit word (at most `max`), then that many bytes.
  std::vector<std::uint8_t> LongBytes(std::size_t max) {
    std::size_t count = U16();
    if (count > max) count = max;
    return Bytes(count);
  }

  std::string SizedText(std::size_t max = 255) {
    const std::vector<std::uint8_t> bytes = SizedBytes(max);
    return std::string(bytes.begin(), bytes.end());
  }

  std::vector<std::uint8_t> Rest() { return Bytes(left()); }

  // A number in [0, bound), bound > 0.
  std::size_t Below(std::size_t bound) { return U8() % bound; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace tlx::fuzz

#endif  // TLXSCAN_FUZZ_SUPPORT_FUZZ_INPUT_H
