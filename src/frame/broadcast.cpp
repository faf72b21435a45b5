#include "frame/broadcast.h"

#include "common/condition.h"
#include "frame/controller_registry.h"
#include "lun/lun_attributes.h"
#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {
namespace {

// The same for every layer.
constexpr std::uintptr_t kDeviceInfoWParam = 4;

// The value that is never posted: a Condition "other" and, for a disk, the
// unit status "no report" alike.
constexpr std::uint8_t kNeverPosted = kConditionOther;
static_assert(kNeverPosted == kUnitStatusNoReport);

}  // namespace

void ReportConditionChange(std::uint8_t& lastReported, std::uint8_t value) {
  if (value == kNeverPosted || value == lastReported) return;
  lastReported = value;
  // Posted, not sent: no window procedure runs under the registry lock.
  platform::Current().PostMessageA(win::kHwndBroadcast, TheControllerRegistry().DeviceInfoMessage,
                                   kDeviceInfoWParam, 0);
}

}  // namespace tlx
