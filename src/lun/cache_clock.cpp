/*
 * Tells a cache's owner when to fetch again, and counts each yes as the fetch.
 */
#include "lun/cache_clock.h"

#include "platform/platform.h"

namespace tlx {

bool CacheClock::FetchDue() {
  const std::uint32_t now = static_cast<std::uint32_t>(platform::Current().Time());
  // Unsigned subtraction keeps the age right when the 32-bit time wraps.
  if (filled_ && now - lastFetchTime_ < life_) return false;
  filled_ = true;
  lastFetchTime_ = now;
  return true;
}

}  // namespace tlx
