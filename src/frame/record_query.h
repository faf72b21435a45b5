// The frame of every Ex query around its record slice: a null key is refused
// before anything else, the registry lock is held from the lookup to the
// return, and a key that finds nothing gives QueryNotFound before the offset
// is examined. A null record buffer is refused only where a field would be
// written into it; a slice that writes nothing answers as it would with a
// buffer.
#ifndef TLXSCAN_FRAME_RECORD_QUERY_H
#define TLXSCAN_FRAME_RECORD_QUERY_H

#include <cstdint>

#include "common/cache_clock.h"
#include "frame/record_slice.h"
#include "frame/registry_lock.h"

namespace tlx {

// The status of a slice into no buffer: what the slice gives when it writes
// no field, QueryBadRequest when it would write one.
template <typename Context, std::size_t N, std::size_t Size>
std::uint32_t SliceStatusWithoutRecord(const RecordTable<Context, N, Size>& table,
                                       std::uint32_t offset, std::uint32_t length) {
  // Not a field start: nothing is written.
  if (offset >= Size || table.fieldAt[offset] == table.kNoField) return QueryBadRequest;
  return length == 0 ? QueryOk : QueryBadRequest;
}

// `find(context)` looks the key up (building the registry when needed) and
// returns false when it names no node; `context.Image()` is then the record
// image of the node found.
template <typename Context, std::size_t N, std::size_t Size, typename Find>
std::uint32_t RunRecordQuery(const RecordTable<Context, N, Size>& table, std::uint8_t* record,
                             const std::uint8_t* key, std::uint32_t offset, std::uint32_t length,
                             Find&& find) {
  if (key == nullptr) return QueryBadRequest;
  const RegistryLock lock;
  // Without a lock the library is not attached to the process.
  if (!lock.IsHeld()) return QueryBadRequest;
  const QueryClock clock;
  Context context{};
  if (!find(context)) return QueryNotFound;
  if (record == nullptr) return SliceStatusWithoutRecord(table, offset, length);
  return WriteRecordSlice(table, context, context.Image(), record, offset, length);
}

}  // namespace tlx

#endif  // TLXSCAN_FRAME_RECORD_QUERY_H
