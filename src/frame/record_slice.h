// The record slice shared by every Ex query. A layer's record is a packed,
// little-endian byte layout described by a table of fields in record order:
// each field's offset, width and a writer that computes the value and writes
// it at the field's place in the caller's buffer.
//
// A slice starts at a field start and covers whole fields while the length
// lasts; a field is either written whole or not at all, so the values that
// cost work (a Condition and its broadcast) are computed only for the fields
// the slice covers.
//
// Usage: a constexpr table `const RecordField<Context> kFields[] = {{0, 1, WriteX}, ...};`
// checked with static_assert(FieldsTile(kFields, recordSize)), then
// WriteRecordSlice(kFields, context, record, offset, length).
#ifndef TLXSCAN_FRAME_RECORD_SLICE_H
#define TLXSCAN_FRAME_RECORD_SLICE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tlxscan.h"

namespace tlx {

inline constexpr std::uint32_t QueryOk = TLXSCAN_QUERY_OK;
inline constexpr std::uint32_t QueryBadRequest = TLXSCAN_QUERY_BAD_REQUEST;
inline constexpr std::uint32_t QueryNotFound = TLXSCAN_QUERY_NOT_FOUND;

// `Context` is what a query found for its key (a node, or the nodes whose
// values the record combines).
template <typename Context>
struct RecordField {
  std::uint32_t offset;
  std::uint32_t width;
  // Writes the field's `width` bytes at `field`, the field's place in the buffer.
  void (*write)(const Context& context, std::uint8_t* field);
};

// True when the fields follow one another without gaps from offset 0 to `size`.
template <typename Context, std::size_t N>
constexpr bool FieldsTile(const RecordField<Context> (&fields)[N], std::uint32_t size) {
  std::uint32_t next = 0;
  for (const RecordField<Context>& field : fields) {
    if (field.offset != next || field.width == 0) return false;
    next += field.width;
  }
  return next == size;
}

// QueryBadRequest with nothing written when `offset` is not a field start.
// Otherwise writes the fields from there while `length` lasts and returns
// QueryOk when the length ended exactly at a field end, else QueryBadRequest.
template <typename Context, std::size_t N>
std::uint32_t WriteRecordSlice(const RecordField<Context> (&fields)[N], const Context& context,
                               std::uint8_t* record, std::uint32_t offset, std::uint32_t length) {
  std::size_t first = 0;
  while (first < N && fields[first].offset != offset) ++first;
  if (first == N) return QueryBadRequest;
  std::uint32_t remaining = length;
  for (std::size_t i = first; i < N && remaining >= fields[i].width; ++i) {
    remaining -= fields[i].width;
    fields[i].write(context, record + fields[i].offset);
  }
  return remaining == 0 ? QueryOk : QueryBadRequest;
}

// Field writers: little-endian numbers at any byte offset, and texts padded
// with zero bytes to the width (a text of `width` bytes or more is cut there
// and has no terminating zero).
inline void PutU8(std::uint8_t* field, std::uint8_t value) {
  field[0] = value;
}

inline void PutU16Le(std::uint8_t* field, std::uint16_t value) {
  field[0] = static_cast<std::uint8_t>(value);
  field[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32Le(std::uint8_t* field, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void PutText(std::uint8_t* field, std::size_t width, const std::string& text) {
  const std::size_t copied = text.size() < width ? text.size() : width;
  std::memcpy(field, text.data(), copied);
  std::memset(field + copied, 0, width - copied);
}

}  // namespace tlx

#endif  // TLXSCAN_FRAME_RECORD_SLICE_H
