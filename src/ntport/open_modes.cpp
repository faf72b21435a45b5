/*
 * Opens and closes devices through the platform layer. A failed open comes back as
 * kInvalidHandleValue, which callers compare against before use.
 */
#include "ntport/open_modes.h"

#include "platform/platform.h"

namespace tlx {

win::Handle OpenForReading(const std::string& name) {
  return platform::Current().CreateFileA(name.c_str(), win::kGenericRead, win::kFileShareRead,
                                         win::kOpenExisting, 0);
}

// Windows requires read and write access for SCSI pass-through controls, so a handle from
// OpenForReading cannot carry them.
win::Handle OpenForReadWrite(const std::string& name) {
  return platform::Current().CreateFileA(name.c_str(), win::kGenericRead | win::kGenericWrite,
                                         win::kFileShareRead | win::kFileShareWrite,
                                         win::kOpenExisting, 0);
}

void CloseDevice(win::Handle handle) {
  if (handle != win::kInvalidHandleValue) platform::Current().CloseHandle(handle);
}

}  // namespace tlx
