// SRB_Status as the submitting thread sees it. The ASPI manager writes it from
// its own context once the request is over, after the data and the sense
// bytes; an acquire load sees the final value and orders the reads of what it
// completed after it.
#ifndef TLXSCAN_ASPI_SRB_STATUS_H
#define TLXSCAN_ASPI_SRB_STATUS_H

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace tlx {

inline std::uint8_t ReadSrbStatus(const std::uint8_t* srb) {
  return __atomic_load_n(srb + offsetof(win::SrbHeader, SRB_Status), __ATOMIC_ACQUIRE);
}

}  // namespace tlx

#endif  // TLXSCAN_ASPI_SRB_STATUS_H
