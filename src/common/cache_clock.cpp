#include "common/cache_clock.h"

#include "platform/platform.h"

namespace tlx {
namespace {

// The reading a query's caches share; guarded by the registry lock like
// everything a query touches.
bool inQuery = false;
bool haveReading = false;
std::uint32_t reading = 0;

std::uint32_t Now() {
  if (inQuery && haveReading) return reading;
  const std::uint32_t now = static_cast<std::uint32_t>(platform::Current().Time());
  if (inQuery) {
    reading = now;
    haveReading = true;
  }
  return now;
}

}  // namespace

bool CacheClock::FetchDue() {
  const std::uint32_t now = Now();
  if (filled_ && now - lastFetchTime_ < life_) return false;
  filled_ = true;
  lastFetchTime_ = now;
  haveReading = false;
  return true;
}

QueryClock::QueryClock() {
  inQuery = true;
  haveReading = false;
}

QueryClock::~QueryClock() {
  inQuery = false;
  haveReading = false;
}

}  // namespace tlx
