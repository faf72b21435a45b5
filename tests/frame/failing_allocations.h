// Makes one allocation of the library fail, through the program's own
// operator new: a throwing new throws std::bad_alloc, a nothrow new gives
// null. Every other allocation goes to malloc as usual.
#ifndef TLXSCAN_TESTS_FRAME_FAILING_ALLOCATIONS_H
#define TLXSCAN_TESTS_FRAME_FAILING_ALLOCATIONS_H

#include <cstddef>

#include "platform/platform.h"

namespace tlx::test {

// The `n`th allocation of the calling thread from now on (1: the next one)
// fails; 0 fails none. Allocations inside the platform's calls are not
// counted while a SystemCallsDoNotFail is installed.
void FailAllocation(std::size_t n);

// True once the allocation chosen by the last FailAllocation has failed.
bool AllocationFailed();

// Installed in place of `system` for its life: forwards every call to it
// with allocation failures held off, as the real system's calls never throw.
class SystemCallsDoNotFail : public platform::Platform {
 public:
  explicit SystemCallsDoNotFail(platform::Platform& system);
  ~SystemCallsDoNotFail() override;
  SystemCallsDoNotFail(const SystemCallsDoNotFail&) = delete;
  SystemCallsDoNotFail& operator=(const SystemCallsDoNotFail&) = delete;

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
  void RegisterExtensionModule(std::uintptr_t moduleInstance) override;

 private:
  platform::Platform& system_;
};

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_FRAME_FAILING_ALLOCATIONS_H
