// A platform that gives the device requests of a recording their recorded
// replies again, so that the library's own rules can be run over what a
// machine answered after the machine is gone: an open of a device goes as
// its first open went, and a DeviceIoControl on it gets the reply of the
// first request of the same code with the same input (for a pass-through,
// the same CDB). A request the recording does not hold fails with
// ERROR_INVALID_FUNCTION; every other service fails or answers nothing.
#ifndef TLXSCAN_RECORD_RECORDED_REPLIES_H
#define TLXSCAN_RECORD_RECORDED_REPLIES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "exchange.h"
#include "platform/platform.h"

namespace tlx::record {

class RecordedReplies final : public platform::Platform {
 public:
  // `exchanges` must outlive the platform.
  explicit RecordedReplies(const std::vector<Exchange>& exchanges);

  bool GetVersionExA(win::OsVersionInfoA* info) override;
  win::Handle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                          std::uint32_t disposition, std::uint32_t flags) override;
  bool DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* returned) override;
  bool CloseHandle(win::Handle handle) override;
  std::uint32_t GetLastError() override;
  std::uint32_t GetLogicalDrives() override;
  win::Module LoadLibraryA(const char* name) override;
  win::ProcAddress GetProcAddress(win::Module module, const char* name) override;
  win::Handle CreateSemaphoreA(std::int32_t initialCount, std::int32_t maximumCount) override;
  bool ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) override;
  std::uint32_t WaitForSingleObject(win::Handle handle, std::uint32_t milliseconds) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::int32_t RegOpenKeyExA(win::HKey parent, const char* subKey, std::uint32_t access,
                             win::HKey* key) override;
  std::int32_t RegQueryValueExA(win::HKey key, const char* valueName, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) override;
  std::int32_t RegCloseKey(win::HKey key) override;
  std::uint32_t RegisterWindowMessageA(const char* name) override;
  bool PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override;
  std::int64_t Time() override;
  std::uint32_t GetTickCount() override;
  void RegisterExtensionModule(std::uintptr_t moduleInstance) override;

 private:
  const std::vector<Exchange>& exchanges_;
  std::map<win::Handle, std::string> handles_;
  win::Handle nextHandle_ = 0x1000;
  std::uint32_t lastError_ = 0;
};

// Installs a platform for a scope and puts the one before it back.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(platform::Platform& platform);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  platform::Platform& previous_;
};

}  // namespace tlx::record

#endif  // TLXSCAN_RECORD_RECORDED_REPLIES_H
