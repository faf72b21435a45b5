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
template <typename Context, std::size_t N>
std::uint32_t SliceStatusWithoutRecord(const RecordField<Context> (&fields)[N],
                                       std::uint32_t offset, std::uint32_t length) {
  for (const RecordField<Context>& field : fields) {
    if (field.offset != offset) continue;
    return length == 0 ? QueryOk : QueryBadRequest;
  }
  return QueryBadRequest;  // not a field start: nothing is written
}

// `find(context)` looks the key up (building the registry when needed) and
// returns false when it names no node.
template <typename Context, std::size_t N, typename Find>
std::uint32_t RunRecordQuery(const RecordField<Context> (&fields)[N], std::uint8_t* record,
                             const std::uint8_t* key, std::uint32_t offset, std::uint32_t length,
                             Find&& find) {
  if (key == nullptr) return QueryBadRequest;
  const RegistryLock lock;
  // Without a lock the library is not attached to the process.
  if (!lock.IsHeld()) return QueryBadRequest;
  const QueryClock clock;
  Context context{};
  if (!find(context)) return QueryNotFound;
  if (record == nullptr) return SliceStatusWithoutRecord(fields, offset, length);
  return WriteRecordSlice(fields, context, record, offset, length);
}

}  // namespace tlx

#endif  // TLXSCAN_FRAME_RECORD_QUERY_H
