#include "common/platform_choice.h"

#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {

PlatformFamily ChoosePlatform() {
  win::OsVersionInfoA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // A failed call leaves the structure cleared, and platform id 0 means NT.
  platform::Current().GetVersionExA(&info);
  return info.dwPlatformId == win::kVerPlatformWin32Windows ? PlatformFamily::kAspi
                                                            : PlatformFamily::kNt;
}

}  // namespace tlx
