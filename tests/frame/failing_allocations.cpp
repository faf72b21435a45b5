#include "frame/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread, so that only the thread under test sees the failure.
thread_local std::size_t countdown = 0;
thread_local bool failed = false;
thread_local bool held = false;

void* Allocate(std::size_t size) {
  if (!held && countdown != 0 && --countdown == 0) {
    failed = true;
    return nullptr;
  }
  return std::malloc(size != 0 ? size : 1);
}

// Holds failures off for one platform call.
class Hold {
 public:
  Hold() : outer_(held) { held = true; }
  ~Hold() { held = outer_; }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  bool outer_;
};

}  // namespace

namespace tlx::test {

void FailAllocation(std::size_t n) {
  countdown = n;
  failed = false;
}

bool AllocationFailed() {
  return failed;
}

SystemCallsDoNotFail::SystemCallsDoNotFail(platform::Platform& system) : system_(system) {
  platform::Install(this);
}

SystemCallsDoNotFail::~SystemCallsDoNotFail() {
  platform::Install(&system_);
}

bool SystemCallsDoNotFail::GetVersionExA(win::OsVersionInfoA* info) {
  const Hold hold;
  return system_.GetVersionExA(info);
}

win::Handle SystemCallsDoNotFail::CreateFileA(const char* name, std::uint32_t access,
                                              std::uint32_t share, std::uint32_t disposition,
                                              std::uint32_t flags) {
  const Hold hold;
  return system_.CreateFileA(name, access, share, disposition, flags);
}

bool SystemCallsDoNotFail::DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                                           std::uint32_t inSize, void* out, std::uint32_t outSize,
                                           std::uint32_t* returned) {
  const Hold hold;
  return system_.DeviceIoControl(handle, code, in, inSize, out, outSize, returned);
}

bool SystemCallsDoNotFail::CloseHandle(win::Handle handle) {
  const Hold hold;
  return system_.CloseHandle(handle);
}

std::uint32_t SystemCallsDoNotFail::GetLastError() {
  const Hold hold;
  return system_.GetLastError();
}

std::uint32_t SystemCallsDoNotFail::GetLogicalDrives() {
  const Hold hold;
  return system_.GetLogicalDrives();
}

win::Module SystemCallsDoNotFail::LoadLibraryA(const char* name) {
  const Hold hold;
  return system_.LoadLibraryA(name);
}

win::ProcAddress SystemCallsDoNotFail::GetProcAddress(win::Module module, const char* name) {
  const Hold hold;
  return system_.GetProcAddress(module, name);
}

win::Handle SystemCallsDoNotFail::CreateSemaphoreA(std::int32_t initialCount,
                                                   std::int32_t maximumCount) {
  const Hold hold;
  return system_.CreateSemaphoreA(initialCount, maximumCount);
}

bool SystemCallsDoNotFail::ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) {
  const Hold hold;
  return system_.ReleaseSemaphore(semaphore, releaseCount);
}

std::uint32_t SystemCallsDoNotFail::WaitForSingleObject(win::Handle handle,
                                                        std::uint32_t milliseconds) {
  const Hold hold;
  return system_.WaitForSingleObject(handle, milliseconds);
}

void SystemCallsDoNotFail::Sleep(std::uint32_t milliseconds) {
  const Hold hold;
  system_.Sleep(milliseconds);
}

std::int32_t SystemCallsDoNotFail::RegOpenKeyExA(win::HKey parent, const char* subKey,
                                                 std::uint32_t access, win::HKey* key) {
  const Hold hold;
  return system_.RegOpenKeyExA(parent, subKey, access, key);
}

std::int32_t SystemCallsDoNotFail::RegQueryValueExA(win::HKey key, const char* valueName,
                                                    std::uint32_t* type, std::uint8_t* data,
                                                    std::uint32_t* size) {
  const Hold hold;
  return system_.RegQueryValueExA(key, valueName, type, data, size);
}

std::int32_t SystemCallsDoNotFail::RegCloseKey(win::HKey key) {
  const Hold hold;
  return system_.RegCloseKey(key);
}

std::uint32_t SystemCallsDoNotFail::RegisterWindowMessageA(const char* name) {
  const Hold hold;
  return system_.RegisterWindowMessageA(name);
}

bool SystemCallsDoNotFail::PostMessageA(std::uintptr_t window, std::uint32_t message,
                                        std::uintptr_t wParam, std::intptr_t lParam) {
  const Hold hold;
  return system_.PostMessageA(window, message, wParam, lParam);
}

std::int64_t SystemCallsDoNotFail::Time() {
  const Hold hold;
  return system_.Time();
}

void SystemCallsDoNotFail::RegisterExtensionModule(std::uintptr_t moduleInstance) {
  const Hold hold;
  system_.RegisterExtensionModule(moduleInstance);
}

}  // namespace tlx::test

// The array forms call these.
void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
