#include "soak_platform.h"

namespace tlx::bench {
namespace {

// The calling thread's export call: its start on the simulated clock, while
// it has sent no request yet.
thread_local bool waiting = false;
thread_local std::int64_t startMs = 0;
thread_local std::uint64_t posted = 0;

}  // namespace

std::uint64_t SoakPlatform::PostedOnThisThread() {
  return posted;
}

void SoakPlatform::BeginQuery() {
  startMs = machine_.ClockMilliseconds();
  waiting = true;
}

void SoakPlatform::EndQuery() {
  if (!waiting) return;
  waiting = false;
  Record(machine_.ClockMilliseconds() - startMs);
}

void SoakPlatform::Arrived() {
  if (!waiting) return;
  waiting = false;
  Record(machine_.ClockMilliseconds() - startMs);
}

void SoakPlatform::Record(std::int64_t waitMs) {
  std::int64_t longest = longestWaitMs_.load();
  while (waitMs > longest && !longestWaitMs_.compare_exchange_weak(longest, waitMs)) {
  }
}

bool SoakPlatform::GetVersionExA(win::OsVersionInfoA* info) {
  Arrived();
  return machine_.GetVersionExA(info);
}
win::Handle SoakPlatform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition, std::uint32_t flags) {
  Arrived();
  return machine_.CreateFileA(name, access, share, disposition, flags);
}
bool SoakPlatform::DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                                   std::uint32_t inSize, void* out, std::uint32_t outSize,
                                   std::uint32_t* returned) {
  Arrived();
  return machine_.DeviceIoControl(handle, code, in, inSize, out, outSize, returned);
}
bool SoakPlatform::CloseHandle(win::Handle handle) {
  Arrived();
  return machine_.CloseHandle(handle);
}
std::uint32_t SoakPlatform::GetLastError() {
  Arrived();
  return machine_.GetLastError();
}
std::uint32_t SoakPlatform::GetLogicalDrives() {
  Arrived();
  return machine_.GetLogicalDrives();
}
win::Module SoakPlatform::LoadLibraryA(const char* name) {
  Arrived();
  return machine_.LoadLibraryA(name);
}
win::ProcAddress SoakPlatform::GetProcAddress(win::Module module, const char* name) {
  Arrived();
  return machine_.GetProcAddress(module, name);
}
win::Handle SoakPlatform::CreateSemaphoreA(std::int32_t initialCount, std::int32_t maximumCount) {
  Arrived();
  return machine_.CreateSemaphoreA(initialCount, maximumCount);
}
bool SoakPlatform::ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) {
  Arrived();
  return machine_.ReleaseSemaphore(semaphore, releaseCount);
}
std::uint32_t SoakPlatform::WaitForSingleObject(win::Handle handle, std::uint32_t milliseconds) {
  Arrived();
  return machine_.WaitForSingleObject(handle, milliseconds);
}
void SoakPlatform::Sleep(std::uint32_t milliseconds) {
  Arrived();
  machine_.Sleep(milliseconds);
}
std::int32_t SoakPlatform::RegOpenKeyExA(win::HKey parent, const char* subKey, std::uint32_t access,
                                         win::HKey* key) {
  Arrived();
  return machine_.RegOpenKeyExA(parent, subKey, access, key);
}
std::int32_t SoakPlatform::RegQueryValueExA(win::HKey key, const char* valueName,
                                            std::uint32_t* type, std::uint8_t* data,
                                            std::uint32_t* size) {
  Arrived();
  return machine_.RegQueryValueExA(key, valueName, type, data, size);
}
std::int32_t SoakPlatform::RegCloseKey(win::HKey key) {
  Arrived();
  return machine_.RegCloseKey(key);
}
std::uint32_t SoakPlatform::RegisterWindowMessageA(const char* name) {
  Arrived();
  return machine_.RegisterWindowMessageA(name);
}
bool SoakPlatform::PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  Arrived();
  const bool sent = machine_.PostMessageA(window, message, wParam, lParam);
  if (sent) ++posted;
  return sent;
}
std::int64_t SoakPlatform::Time() {
  Arrived();
  return machine_.Time();
}
void SoakPlatform::RegisterExtensionModule(std::uintptr_t moduleInstance) {
  Arrived();
  machine_.RegisterExtensionModule(moduleInstance);
}

}  // namespace tlx::bench
