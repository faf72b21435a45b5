// A Platform that hands every request to another one: the base of the
// benchmarks' and the tests' platforms that change or watch one thing on the
// way.
#ifndef TLXSCAN_SIM_FORWARDING_PLATFORM_H
#define TLXSCAN_SIM_FORWARDING_PLATFORM_H

#include <cstdint>

#include "platform/platform.h"

namespace tlx::sim {

class ForwardingPlatform : public platform::Platform {
 public:
  explicit ForwardingPlatform(platform::Platform& inner) : inner_(inner) {}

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
  std::uint32_t GetTickCount() override;
  std::int32_t RegOpenKeyExA(win::HKey parent, const char* subKey, std::uint32_t access,
                             win::HKey* key) override;
  std::int32_t RegQueryValueExA(win::HKey key, const char* valueName, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) override;
  std::int32_t RegCloseKey(win::HKey key) override;
  std::uint32_t RegisterWindowMessageA(const char* name) override;
  bool PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override;
  std::int64_t Time() override;
  void RegisterExtensionModule(std::uintptr_t moduleInstance) override;

 protected:
  // Called on the calling thread before every request is handed on, and
  // after it came back.
  virtual void OnRequest() {}
  virtual void AfterRequest() {}

 private:
  class RequestScope;

  platform::Platform& inner_;
};

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_FORWARDING_PLATFORM_H
