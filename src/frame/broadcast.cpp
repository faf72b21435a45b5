#include "frame/broadcast.h"

#include "frame/controller_registry.h"
#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {
namespace {

// The same for every layer.
constexpr std::uintptr_t kDeviceInfoWParam = 4;

}  // namespace

void ReportConditionChange(std::uint8_t& lastReported, std::uint8_t value) {
  if (value == 1 || value == lastReported) return;
  lastReported = value;
  // Posted, not sent: no window procedure runs under the registry lock.
  platform::Current().PostMessageA(win::kHwndBroadcast, TheControllerRegistry().DeviceInfoMessage,
                                   kDeviceInfoWParam, 0);
}

}  // namespace tlx
