// Placeholder until the lun query lands: a null key is refused, every other key finds nothing.
#include "frame/queries.h"
#include "frame/record_slice.h"

namespace tlx {

std::uint32_t QueryLun(std::uint8_t* /*record*/, const std::uint8_t* key, std::uint32_t /*offset*/,
                       std::uint32_t /*length*/, std::uint32_t /*selector*/) {
  return key == nullptr ? QueryBadRequest : QueryNotFound;
}

}  // namespace tlx
