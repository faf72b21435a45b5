/*
 * Passes platform calls on to another platform, inner_, and runs OnRequest once before each of
 * them. Arguments, results and error codes go through unchanged, and nothing is cached or retried
 * here, so a caller sees what the inner platform answers. What a request sets off beyond the
 * forwarding is therefore decided in OnRequest alone.
 */
#include "forwarding_platform.h"

namespace tlx::bench {

bool ForwardingPlatform::GetVersionExA(win::OsVersionInfoA* info) {
  // The hook comes first, so it has finished before the inner platform sees the request, and it
  // runs for requests that then fail too.
  OnRequest();
  return inner_.GetVersionExA(info);
}
win::Handle ForwardingPlatform::CreateFileA(const char* name, std::uint32_t access,
                                            std::uint32_t share, std::uint32_t disposition,
                                            std::uint32_t flags) {
  OnRequest();
  return inner_.CreateFileA(name, access, share, disposition, flags);
}
// Opening a device, sending it one control code and closing it runs the hook three times:
// CreateFileA, this call, CloseHandle.
bool ForwardingPlatform::DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                                         std::uint32_t inSize, void* out, std::uint32_t outSize,
                                         std::uint32_t* returned) {
  OnRequest();
  return inner_.DeviceIoControl(handle, code, in, inSize, out, outSize, returned);
}
bool ForwardingPlatform::CloseHandle(win::Handle handle) {
  OnRequest();
  return inner_.CloseHandle(handle);
}
// Reading the error is a request of its own. The hook runs between the failed call and this read,
// so a hook that changed the inner platform's last error would hide the one the caller wants.
std::uint32_t ForwardingPlatform::GetLastError() {
  OnRequest();
  return inner_.GetLastError();
}
std::uint32_t ForwardingPlatform::GetLogicalDrives() {
  OnRequest();
  return inner_.GetLogicalDrives();
}
win::Module ForwardingPlatform::LoadLibraryA(const char* name) {
  OnRequest();
  return inner_.LoadLibraryA(name);
}
// The address is handed back unwrapped: a later call through it does not come back through this
// class, so by itself it does not run OnRequest.
win::ProcAddress ForwardingPlatform::GetProcAddress(win::Module module, const char* name) {
  OnRequest();
  return inner_.GetProcAddress(module, name);
}
win::Handle ForwardingPlatform::CreateSemaphoreA(std::int32_t initialCount,
                                                 std::int32_t maximumCount) {
  OnRequest();
  return inner_.CreateSemaphoreA(initialCount, maximumCount);
}
bool ForwardingPlatform::ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) {
  OnRequest();
  return inner_.ReleaseSemaphore(semaphore, releaseCount);
}
std::uint32_t ForwardingPlatform::WaitForSingleObject(win::Handle handle,
                                                      std::uint32_t milliseconds) {
  // Time spent in the hook adds to the wait, since the inner time-out starts only afterwards.
  OnRequest();
  return inner_.WaitForSingleObject(handle, milliseconds);
}
void ForwardingPlatform::Sleep(std::uint32_t milliseconds) {
  OnRequest();
  inner_.Sleep(milliseconds);
}
std::int32_t ForwardingPlatform::RegOpenKeyExA(win::HKey parent, const char* subKey,
                                               std::uint32_t access, win::HKey* key) {
  OnRequest();
  return inner_.RegOpenKeyExA(parent, subKey, access, key);
}
std::int32_t ForwardingPlatform::RegQueryValueExA(win::HKey key, const char* valueName,
                                                  std::uint32_t* type, std::uint8_t* data,
                                                  std::uint32_t* size) {
  // A caller that asks for the size first and the data second makes two requests.
  OnRequest();
  return inner_.RegQueryValueExA(key, valueName, type, data, size);
}
std::int32_t ForwardingPlatform::RegCloseKey(win::HKey key) {
  OnRequest();
  return inner_.RegCloseKey(key);
}
std::uint32_t ForwardingPlatform::RegisterWindowMessageA(const char* name) {
  OnRequest();
  return inner_.RegisterWindowMessageA(name);
}
bool ForwardingPlatform::PostMessageA(std::uintptr_t window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam) {
  OnRequest();
  return inner_.PostMessageA(window, message, wParam, lParam);
}
std::int64_t ForwardingPlatform::Time() {
  // The hook precedes the clock reading, so a hook that moves the inner clock shows in the time
  // returned.
  OnRequest();
  return inner_.Time();
}
void ForwardingPlatform::RegisterExtensionModule(std::uintptr_t moduleInstance) {
  OnRequest();
  inner_.RegisterExtensionModule(moduleInstance);
}

}  // namespace tlx::bench
