#include "forwarding_platform.h"

namespace tlx::sim {

// OnRequest before the request is handed on, AfterRequest once it is back.
class ForwardingPlatform::RequestScope {
 public:
  // If OnRequest throws, the scope never comes to exist: the inner call is not made and
  // AfterRequest does not run.
  explicit RequestScope(ForwardingPlatform& platform) : platform_(platform) {
    platform_.OnRequest();
  }
  // Also runs when the inner call throws, so a completed OnRequest gets its AfterRequest.
  // Destructors are noexcept by default, so an AfterRequest that throws ends the program.
  ~RequestScope() { platform_.AfterRequest(); }
  // A copy would run AfterRequest a second time for a single OnRequest.
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  ForwardingPlatform& platform_;
};

bool ForwardingPlatform::GetVersionExA(win::OsVersionInfoA* info) {
  const RequestScope scope(*this);
  return inner_.GetVersionExA(info);
}
win::Handle ForwardingPlatform::CreateFileA(const char* name, std::uint32_t access,
                                            std::uint32_t share, std::uint32_t disposition,
                                            std::uint32_t flags) {
  const RequestScope scope(*this);
  return inner_.CreateFileA(name, access, share, disposition, flags);
}
bool ForwardingPlatform::DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                                         std::uint32_t inSize, void* out, std::uint32_t outSize,
                                         std::uint32_t* returned) {
  const RequestScope scope(*this);
  return inner_.DeviceIoControl(handle, code, in, inSize, out, outSize, returned);
}
bool ForwardingPlatform::CloseHandle(win::Handle handle) {
  const RequestScope scope(*this);
  return inner_.CloseHandle(handle);
}
std::uint32_t ForwardingPlatform::GetLastError() {
  const RequestScope scope(*this);
  return inner_.GetLastError();
}
std::uint32_t ForwardingPlatform::GetLogicalDrives() {
  const RequestScope scope(*this);
  return inner_.GetLogicalDrives();
}
win::Module ForwardingPlatform::LoadLibraryA(const char* name) {
  const RequestScope scope(*this);
  return inner_.LoadLibraryA(name);
}
win::ProcAddress ForwardingPlatform::GetProcAddress(win::Module module, const char* name) {
  const RequestScope scope(*this);
  return inner_.GetProcAddress(module, name);
}
win::Handle ForwardingPlatform::CreateSemaphoreA(std::int32_t initialCount,
                                                 std::int32_t maximumCount) {
  const RequestScope scope(*this);
  return inner_.CreateSemaphoreA(initialCount, maximumCount);
}
bool ForwardingPlatform::ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) {
  const RequestScope scope(*this);
  return inner_.ReleaseSemaphore(semaphore, releaseCount);
}
std::uint32_t ForwardingPlatform::WaitForSingleObject(win::Handle handle,
                                                      std::uint32_t milliseconds) {
  const RequestScope scope(*this);
  return inner_.WaitForSingleObject(handle, milliseconds);
}
void ForwardingPlatform::Sleep(std::uint32_t milliseconds) {
  const RequestScope scope(*this);
  inner_.Sleep(milliseconds);
}
std::uint32_t ForwardingPlatform::GetTickCount() {
  const RequestScope scope(*this);
  return inner_.GetTickCount();
}
std::int32_t ForwardingPlatform::RegOpenKeyExA(win::HKey parent, const char* subKey,
                                               std::uint32_t access, win::HKey* key) {
  const RequestScope scope(*this);
  return inner_.RegOpenKeyExA(parent, subKey, access, key);
}
std::int32_t ForwardingPlatform::RegQueryValueExA(win::HKey key, const char* valueName,
                                                  std::uint32_t* type, std::uint8_t* data,
                                                  std::uint32_t* size) {
  const RequestScope scope(*this);
  return inner_.RegQueryValueExA(key, valueName, type, data, size);
}
std::int32_t ForwardingPlatform::RegCloseKey(win::HKey key) {
  const RequestScope scope(*this);
  return inner_.RegCloseKey(key);
}
std::uint32_t ForwardingPlatform::RegisterWindowMessageA(const char* name) {
  const RequestScope scope(*this);
  return inner_.RegisterWindowMessageA(name);
}
bool ForwardingPlatform::PostMessageA(std::uintptr_t window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam) {
  const RequestScope scope(*this);
  return inner_.PostMessageA(window, message, wParam, lParam);
}
std::int64_t ForwardingPlatform::Time() {
  const RequestScope scope(*this);
  return inner_.Time();
}
void ForwardingPlatform::RegisterExtensionModule(std::uintptr_t moduleInstance) {
  const RequestScope scope(*this);
  inner_.RegisterExtensionModule(moduleInstance);
}

}  // namespace tlx::sim
