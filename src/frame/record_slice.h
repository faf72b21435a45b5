// The record slice shared by every Ex query. A layer's record is a packed,
// little-endian byte layout described by a table of fields in record order:
// each field's offset, width and a writer that writes the value at the
// field's place in a record.
//
// Most fields never change once the node is discovered. Their writers run
// once, into the node's record image (RecordImage, kept in the node); a
// query copies the slice out of the image and runs only the writers of the
// fields marked kPerQuery (a Condition, a cached status or size, whatever a
// fetch may change) over the copy, in record order.
//
// A slice starts at a field start and covers whole fields while the length
// lasts; a field is either written whole or not at all, so the values that
// cost work (a Condition and its broadcast) are computed only for the fields
// the slice covers.
//
// Usage: a constexpr table
// `const RecordField<Context> kFields[] = {{0, 1, WriteX, kPerQuery}, {1, 4, WriteY}, ...};`
// checked with static_assert(FieldsTile(kFields, recordSize)), made a table with
// `constexpr auto kTable = MakeRecordTable<recordSize>(kFields);`, then
// WriteRecordSlice(kTable, context, image, record, offset, length).
#ifndef TLXSCAN_FRAME_RECORD_SLICE_H
#define TLXSCAN_FRAME_RECORD_SLICE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/record_image.h"
#include "tlxscan.h"

namespace tlx {

inline constexpr std::uint32_t QueryOk = TLXSCAN_QUERY_OK;
inline constexpr std::uint32_t QueryBadRequest = TLXSCAN_QUERY_BAD_REQUEST;
inline constexpr std::uint32_t QueryNotFound = TLXSCAN_QUERY_NOT_FOUND;

// Whether a field is written into the image once or by every query.
enum FieldTime : bool { kInImage = false, kPerQuery = true };

// `Context` is what a query found for its key (a node, or the nodes whose
// values the record combines).
template <typename Context>
struct RecordField {
  std::uint32_t offset;
  std::uint32_t width;
  // Writes the field's `width` bytes at `field`, the field's place in the buffer.
  void (*write)(const Context& context, std::uint8_t* field);
  FieldTime time = kInImage;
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

// A record's field table with what a slice needs found at compile time: the
// field that starts at each byte, the fields that end by each byte, and the
// per-query fields, so that a query visits only those.
template <typename Context, std::size_t N, std::size_t Size>
struct RecordTable {
  static constexpr std::uint8_t kNoField = 0xFF;

  const RecordField<Context> (&fields)[N];
  std::array<std::uint8_t, Size + 1> fieldAt{};      // index of the field starting there
  std::array<std::uint8_t, Size + 1> fieldsEndBy{};  // how many fields end at or before it
  std::array<std::uint8_t, N> perQuery{};            // field indices, in record order
  std::size_t perQueryCount = 0;
};

template <std::size_t Size, typename Context, std::size_t N>
constexpr RecordTable<Context, N, Size> MakeRecordTable(const RecordField<Context> (&fields)[N]) {
  static_assert(N > 0 && N < 0xFF);
  RecordTable<Context, N, Size> table{fields};
  for (std::uint8_t& at : table.fieldAt) at = table.kNoField;
  std::size_t ended = 0;
  for (std::size_t byte = 0; byte <= Size; ++byte) {
    while (ended < N && fields[ended].offset + fields[ended].width <= byte) ++ended;
    table.fieldsEndBy[byte] = static_cast<std::uint8_t>(ended);
  }
  for (std::size_t i = 0; i < N; ++i) {
    table.fieldAt[fields[i].offset] = static_cast<std::uint8_t>(i);
    if (fields[i].time == kPerQuery) {
      table.perQuery[table.perQueryCount++] = static_cast<std::uint8_t>(i);
    }
  }
  return table;
}

// Writes the fields that do not change into `image`, once.
template <typename Context, std::size_t N, std::size_t Size>
void EnsureRecordImage(const RecordTable<Context, N, Size>& table, const Context& context,
                       RecordImage<Size>& image) {
  if (image.built) return;
  for (const RecordField<Context>& field : table.fields) {
    if (field.time == kInImage) field.write(context, image.bytes.data() + field.offset);
  }
  image.built = true;
}

// QueryBadRequest with nothing written when `offset` is not a field start.
// Otherwise writes the fields from there while `length` lasts and returns
// QueryOk when the length ended exactly at a field end, else QueryBadRequest.
template <typename Context, std::size_t N, std::size_t Size>
std::uint32_t WriteRecordSlice(const RecordTable<Context, N, Size>& table, const Context& context,
                               RecordImage<Size>& image, std::uint8_t* record, std::uint32_t offset,
                               std::uint32_t length) {
  if (offset >= Size || table.fieldAt[offset] == table.kNoField) return QueryBadRequest;
  const std::size_t first = table.fieldAt[offset];
  // The whole fields between the offset and where the length reaches.
  const std::size_t reach = length >= Size - offset ? Size : std::size_t{offset} + length;
  const std::size_t end = table.fieldsEndBy[reach];
  const std::uint32_t covered =
      static_cast<std::uint32_t>((end == N ? Size : table.fields[end].offset) - offset);

  EnsureRecordImage(table, context, image);
  std::memcpy(record + offset, image.bytes.data() + offset, covered);
  for (std::size_t k = 0; k < table.perQueryCount; ++k) {
    const std::size_t i = table.perQuery[k];
    if (i >= first && i < end) table.fields[i].write(context, record + table.fields[i].offset);
  }
  return covered == length ? QueryOk : QueryBadRequest;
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
