#include "platform/platform.h"

#include <atomic>

namespace tlx::platform {

// Defined by the backend this build links: win32/ on Windows, host/ elsewhere.
Platform& DefaultPlatform();

namespace {
std::atomic<Platform*> installed{nullptr};
}  // namespace

Platform& Current() {
  Platform* platform = installed.load(std::memory_order_acquire);
  return platform ? *platform : DefaultPlatform();
}

void Install(Platform* platform) {
  installed.store(platform, std::memory_order_release);
}

}  // namespace tlx::platform
