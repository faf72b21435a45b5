// Bounds-checked little- and big-endian reads from a reply buffer. Every read
// of bytes that came back from the hardware, the registry or the ASPI manager
// goes through these: a read that would reach past the returned bytes fails
// instead of following them.
#ifndef TLXSCAN_PLATFORM_BYTE_READER_H
#define TLXSCAN_PLATFORM_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tlx {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return data_; }

  // True when `count` bytes starting at `offset` lie inside the buffer.
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }

  std::optional<std::uint8_t> U8(std::size_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    return data_[offset];
  }

  std::optional<std::uint16_t> U16Le(std::size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }

  std::optional<std::uint32_t> U32Le(std::size_t offset) const {
    if (!Has(offset, 4)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = (value << 8) | data_[offset + i];
    return value;
  }

  std::optional<std::int64_t> I64Le(std::size_t offset) const {
    if (!Has(offset, 8)) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 8; i-- > 0;) value = (value << 8) | data_[offset + i];
    return static_cast<std::int64_t>(value);
  }

  std::optional<std::uint32_t> U32Be(std::size_t offset) const {
    if (!Has(offset, 4)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | data_[offset + i];
    return value;
  }

  // The bytes from `offset` for at most `count` bytes, cut at the buffer's end
  // and at the first zero byte.
  std::string Text(std::size_t offset, std::size_t count) const {
    std::string text;
    for (std::size_t i = 0; i < count && Has(offset + i, 1); ++i) {
      const std::uint8_t byte = data_[offset + i];
      if (byte == 0) break;
      text.push_back(static_cast<char>(byte));
    }
    return text;
  }

  // A reader over `count` bytes from `offset`, cut at the buffer's end.
  ByteReader Sub(std::size_t offset, std::size_t count) const {
    if (offset >= size_) return ByteReader{};
    const std::size_t left = size_ - offset;
    return ByteReader(data_ + offset, count < left ? count : left);
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tlx

#endif  // TLXSCAN_PLATFORM_BYTE_READER_H
