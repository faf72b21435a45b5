// The platform of the long run: every request goes to the simulated machine,
// and each query's wait behind the library's lock is measured on the
// simulator's clock.
//
// The library calls the platform only while it holds its lock (the ASPI
// completion routine aside), so the first request a query sends comes just
// after the lock was taken: the simulated time from the export call to that
// request, or to the query's return when it sends none, is at least its wait
// behind the lock. Simulated time moves only with the requests that other
// threads' queries send meanwhile (a unit's command time, a pass-through that
// runs into its time-out, an ASPI wait), so it measures what a wait would
// cost on the real machine; the real clock measures only the simulator.
#ifndef TLXSCAN_BENCH_SOAK_PLATFORM_H
#define TLXSCAN_BENCH_SOAK_PLATFORM_H

#include <atomic>
#include <cstdint>

#include "forwarding_platform.h"
#include "sim_machine.h"

namespace tlx::bench {

class SoakPlatform final : public sim::ForwardingPlatform {
 public:
  explicit SoakPlatform(sim::SimMachine& machine)
      : sim::ForwardingPlatform(machine), machine_(machine) {}

  // Brackets one export call on the calling thread.
  void BeginQuery();
  void EndQuery();
  // The longest wait measured since the last call, in simulated milliseconds.
  std::int64_t TakeLongestWaitMs() { return longestWaitMs_.exchange(0); }
  // Broadcasts the calling thread has posted so far.
  static std::uint64_t PostedOnThisThread();

  bool PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override;

 private:
  // Ends the calling thread's wait at its first request.
  void OnRequest() override;

  void Record(std::int64_t waitMs);

  sim::SimMachine& machine_;
  std::atomic<std::int64_t> longestWaitMs_{0};
};

}  // namespace tlx::bench

#endif  // TLXSCAN_BENCH_SOAK_PLATFORM_H
