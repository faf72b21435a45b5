#include "soak_platform.h"

namespace tlx::bench {
namespace {

// The calling thread's export call: its start on the simulated clock, while
// it has sent no request yet.
thread_local bool waiting = false;
thread_local std::int64_t startMs = 0;
thread_local std::uint64_t posted = 0;

}  // namespace

std::uint64_t SoakPlatform::PostedOnThisThread() {
  return posted;
}

void SoakPlatform::BeginQuery() {
  startMs = machine_.ClockMilliseconds();
  waiting = true;
}

void SoakPlatform::EndQuery() {
  OnRequest();
}

void SoakPlatform::OnRequest() {
  if (!waiting) return;
  waiting = false;
  Record(machine_.ClockMilliseconds() - startMs);
}

void SoakPlatform::Record(std::int64_t waitMs) {
  std::int64_t longest = longestWaitMs_.load();
  while (waitMs > longest && !longestWaitMs_.compare_exchange_weak(longest, waitMs)) {
  }
}

bool SoakPlatform::PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  const bool sent = sim::ForwardingPlatform::PostMessageA(window, message, wParam, lParam);
  if (sent) ++posted;
  return sent;
}

}  // namespace tlx::bench
