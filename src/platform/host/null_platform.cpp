// Host builds without an installed machine: a Windows NT machine that has no
// storage hardware, no ASPI manager and an empty registry.
#include <chrono>
#include <ctime>

#include "platform/platform.h"

namespace tlx::platform {
namespace {

class NullPlatform final : public Platform {
 public:
  bool GetVersionExA(win::OsVersionInfoA* info) override {
    info->dwPlatformId = win::kVerPlatformWin32Nt;
    return true;
  }
  win::Handle CreateFileA(const char*, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t) override {
    lastError_ = win::kErrorFileNotFound;
    return win::kInvalidHandleValue;
  }
  bool DeviceIoControl(win::Handle, std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t,
                       std::uint32_t* returned) override {
    if (returned) *returned = 0;
    lastError_ = win::kErrorInvalidHandle;
    return false;
  }
  bool CloseHandle(win::Handle) override {
    lastError_ = win::kErrorInvalidHandle;
    return false;
  }
  std::uint32_t GetLastError() override { return lastError_; }
  std::uint32_t GetLogicalDrives() override { return 0; }
  win::Module LoadLibraryA(const char*) override {
    lastError_ = win::kErrorFileNotFound;
    return 0;
  }
  win::ProcAddress GetProcAddress(win::Module, const char*) override { return nullptr; }
  win::Handle CreateSemaphoreA(std::int32_t, std::int32_t) override { return 0; }
  bool ReleaseSemaphore(win::Handle, std::int32_t) override { return false; }
  std::uint32_t WaitForSingleObject(win::Handle, std::uint32_t) override {
    return win::kWaitTimeout;
  }
  void Sleep(std::uint32_t) override {}
  std::uint32_t GetTickCount() override {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
  }
  std::int32_t RegOpenKeyExA(win::HKey, const char*, std::uint32_t, win::HKey*) override {
    return win::kErrorFileNotFound;
  }
  std::int32_t RegQueryValueExA(win::HKey, const char*, std::uint32_t*, std::uint8_t*,
                                std::uint32_t*) override {
    return win::kErrorInvalidHandle;
  }
  std::int32_t RegCloseKey(win::HKey) override { return win::kErrorInvalidHandle; }
  std::uint32_t RegisterWindowMessageA(const char*) override { return 0xC000; }
  bool PostMessageA(std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t) override {
    return true;
  }
  std::int64_t Time() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  void RegisterExtensionModule(std::uintptr_t) override {}

 private:
  // One value per thread, as Win32 keeps it. Successful calls do not reset it.
  static thread_local std::uint32_t lastError_;
};

thread_local std::uint32_t NullPlatform::lastError_ = 0;

}  // namespace

// The local static is built on the first call, so it is ready even for a caller that runs during
// static initialisation.
Platform& DefaultPlatform() {
  static NullPlatform platform;
  return platform;
}

}  // namespace tlx::platform
