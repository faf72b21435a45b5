// The one seam through which the discovery logic reaches the operating system.
//
// Each operation stands for one Win32 service and behaves as that service does:
// the same arguments (less the ones this library always passes as null), the
// same results and the same error reporting. The Win32 backend forwards each
// call; the simulated machine (sim/) decodes each request from its bytes.
//
// The library calls the platform only while it holds the registry lock, except
// for the ASPI completion routine, which runs on the ASPI manager's thread and
// calls ReleaseSemaphore only.
#ifndef TLXSCAN_PLATFORM_PLATFORM_H
#define TLXSCAN_PLATFORM_PLATFORM_H

#include <cstdint>

#include "platform/win_types.h"

namespace tlx::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // GetVersionExA: fills the structure whose dwOSVersionInfoSize the caller set
  // to 148. False when the call fails; the structure is then untouched.
  virtual bool GetVersionExA(win::OsVersionInfoA* info) = 0;

  // CreateFileA with no security attributes and no template file. Returns
  // win::kInvalidHandleValue on failure, with the reason in GetLastError.
  virtual win::Handle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                  std::uint32_t disposition, std::uint32_t flags) = 0;

  // Synchronous DeviceIoControl without an overlapped structure. `returned`
  // receives the number of output bytes written. False on failure, with the
  // reason in GetLastError.
  virtual bool DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                               std::uint32_t inSize, void* out, std::uint32_t outSize,
                               std::uint32_t* returned) = 0;

  // CloseHandle for a file handle or a semaphore.
  virtual bool CloseHandle(win::Handle handle) = 0;

  // The calling thread's last error code.
  virtual std::uint32_t GetLastError() = 0;

  // Bit n set for each existing drive letter A + n.
  virtual std::uint32_t GetLogicalDrives() = 0;

  // LoadLibraryA: 0 on failure. Libraries are never freed by this system.
  virtual win::Module LoadLibraryA(const char* name) = 0;

  // GetProcAddress: null when the module lacks the entry point.
  virtual win::ProcAddress GetProcAddress(win::Module module, const char* name) = 0;

  // CreateSemaphoreA with no security attributes and no name: 0 on failure.
  virtual win::Handle CreateSemaphoreA(std::int32_t initialCount, std::int32_t maximumCount) = 0;

  // ReleaseSemaphore without asking for the previous count.
  virtual bool ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) = 0;

  // WaitForSingleObject: win::kWaitObject0 or win::kWaitTimeout.
  virtual std::uint32_t WaitForSingleObject(win::Handle handle, std::uint32_t milliseconds) = 0;

  virtual void Sleep(std::uint32_t milliseconds) = 0;

  // GetTickCount: the milliseconds since the system started, advancing in
  // steps of the system timer's tick and wrapping to 0 after 2^32 (49.7
  // days). Durations are differences taken in unsigned arithmetic.
  virtual std::uint32_t GetTickCount() = 0;

  // RegOpenKeyExA: an error code, win::kErrorSuccess when `key` was opened.
  virtual std::int32_t RegOpenKeyExA(win::HKey parent, const char* subKey, std::uint32_t access,
                                     win::HKey* key) = 0;

  // RegQueryValueExA. `size` holds the buffer size on entry and the value's
  // size on return. A value larger than the buffer fails with
  // win::kErrorMoreData and leaves the buffer undefined. `type` and `data`
  // may be null.
  virtual std::int32_t RegQueryValueExA(win::HKey key, const char* valueName, std::uint32_t* type,
                                        std::uint8_t* data, std::uint32_t* size) = 0;

  virtual std::int32_t RegCloseKey(win::HKey key) = 0;

  // RegisterWindowMessageA: 0 on failure.
  virtual std::uint32_t RegisterWindowMessageA(const char* name) = 0;

  virtual bool PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) = 0;

  // The C run-time clock, time(nullptr), in seconds.
  virtual std::int64_t Time() = 0;

  // Registration with the host's class library as an extension module at
  // process attach. Nothing in this library reads what it registers.
  virtual void RegisterExtensionModule(std::uintptr_t moduleInstance) = 0;
};

// The platform every node talks to. On Windows this is the Win32 backend
// unless another one was installed; on host builds it is a machine without
// storage hardware until a simulated machine is installed.
Platform& Current();

// Installs `platform` (not owned) as the current one; null restores the
// default. Tests install a fresh simulated machine for each case.
void Install(Platform* platform);

}  // namespace tlx::platform

#endif  // TLXSCAN_PLATFORM_PLATFORM_H
