// The numbers every layer shares about controllers: how many there can be
// and the I/O addresses of the two IDE channels.
#ifndef TLXSCAN_COMMON_CONTROLLER_NUMBERS_H
#define TLXSCAN_COMMON_CONTROLLER_NUMBERS_H

#include <cstdint>

#include "tlxscan.h"

namespace tlx {

// Port numbers and host adapter ids are bytes: at most 256 controllers.
inline constexpr unsigned kPortNumberCount = 256;

inline constexpr std::uint32_t kPrimaryIdeAddress = TLXSCAN_IDE_PRIMARY_IO_ADDRESS;
inline constexpr std::uint32_t kSecondaryIdeAddress = TLXSCAN_IDE_SECONDARY_IO_ADDRESS;

}  // namespace tlx

#endif  // TLXSCAN_COMMON_CONTROLLER_NUMBERS_H
