// The lives of the unit-status and disk-size caches, optional REG_DWORD
// values in seconds under HKEY_LOCAL_MACHINE
// "Software\Talvex\Orvanta\Tlxscan". Each node reads its value when it is
// constructed.
#ifndef TLXSCAN_COMMON_CACHE_CONFIG_H
#define TLXSCAN_COMMON_CACHE_CONFIG_H

#include <cstdint>

#include "tlxscan.h"

namespace tlx {

inline constexpr const char* kStatusCacheLifeValue = TLXSCAN_REGISTRY_STATUS_CACHE_VALUE;
inline constexpr const char* kSizeCacheLifeValue = TLXSCAN_REGISTRY_SIZE_CACHE_VALUE;
inline constexpr std::uint32_t kDefaultCacheLifeSeconds = TLXSCAN_DEFAULT_CACHE_SECONDS;

// The value `valueName` when it is a REG_DWORD; 30 when the key or the value
// is missing or the value has another type.
std::uint32_t ReadCacheLifeSeconds(const char* valueName);

}  // namespace tlx

#endif  // TLXSCAN_COMMON_CACHE_CONFIG_H
