#include "common/family.h"

#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {

Family ChooseFamily() {
  win::OsVersionInfoA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // A failed call leaves the structure cleared, and platform id 0 means NT.
  platform::Current().GetVersionExA(&info);
  return info.dwPlatformId == win::kVerPlatformWin32Windows ? Family::kAspi : Family::kNt;
}

}  // namespace tlx
