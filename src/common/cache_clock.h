// When a time-limited cache must fetch again: once the C run-time clock has
// moved on, as an unsigned 32-bit difference, by at least the cache's life
// since the last fetch. A clock set back wraps to a large difference and
// fetches. The first call always fetches: before it the cache holds nothing.
#ifndef TLXSCAN_COMMON_CACHE_CLOCK_H
#define TLXSCAN_COMMON_CACHE_CLOCK_H

#include <cstdint>

namespace tlx {

class CacheClock {
 public:
  explicit CacheClock(std::uint32_t lifeSeconds) : life_(lifeSeconds) {}

  // True when the value must be fetched now; the fetch time is then now.
  bool FetchDue();

 private:
  std::uint32_t life_;
  std::uint32_t lastFetchTime_ = 0;
  bool filled_ = false;
};

// Held by a query for its duration: the caches it consults share one reading
// of the clock, taken by the first of them, until one of them fetches (a fetch
// reaches the hardware and may take seconds; the next cache reads the clock
// again). Outside a query every cache reads the clock itself.
class QueryClock {
 public:
  QueryClock();
  ~QueryClock();
  QueryClock(const QueryClock&) = delete;
  QueryClock& operator=(const QueryClock&) = delete;
};

}  // namespace tlx

#endif  // TLXSCAN_COMMON_CACHE_CLOCK_H
