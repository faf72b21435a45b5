// The Win32 backend: each operation forwards to the service it stands for.
#include <windows.h>

#include <ctime>

#include "platform/platform.h"

namespace tlx::platform {
namespace {

// Handles cross the seam as integers with their bits unchanged, so INVALID_HANDLE_VALUE (all ones)
// arrives as win::kInvalidHandleValue and a null handle as 0, with no translation step.
HANDLE ToHandle(win::Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}
win::Handle FromHandle(HANDLE handle) {
  return reinterpret_cast<win::Handle>(handle);
}
HKEY ToKey(win::HKey key) {
  return reinterpret_cast<HKEY>(key);
}

// Holds no state. The methods share their names with the Win32 functions, so each call needs the
// leading `::`; without it the name would resolve to the member itself.
class Win32Platform final : public Platform {
 public:
  bool GetVersionExA(win::OsVersionInfoA* info) override {
    // The cast below reuses the caller's structure in place, so the two layouts must agree; a size
    // mismatch stops the build.
    static_assert(sizeof(OSVERSIONINFOA) == sizeof(win::OsVersionInfoA));
    return ::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info)) != FALSE;
  }
  win::Handle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                          std::uint32_t disposition, std::uint32_t flags) override {
    return FromHandle(::CreateFileA(name, access, share, nullptr, disposition, flags, nullptr));
  }
  bool DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* returned) override {
    // Win32 requires a byte-count pointer when no overlapped structure is given, so a local always
    // supplies one and `returned` may be null.
    DWORD bytes = 0;
    const BOOL ok = ::DeviceIoControl(ToHandle(handle), code, const_cast<void*>(in), inSize, out,
                                      outSize, &bytes, nullptr);
    // Stored on failure too. Only plain assignments follow the call, so the thread's last error is
    // still there for GetLastError.
    if (returned) *returned = bytes;
    return ok != FALSE;
  }
  bool CloseHandle(win::Handle handle) override { return ::CloseHandle(ToHandle(handle)) != FALSE; }
  std::uint32_t GetLastError() override { return ::GetLastError(); }
  std::uint32_t GetLogicalDrives() override { return ::GetLogicalDrives(); }
  win::Module LoadLibraryA(const char* name) override {
    return reinterpret_cast<win::Module>(::LoadLibraryA(name));
  }
  win::ProcAddress GetProcAddress(win::Module module, const char* name) override {
    // The result has a generic function type; the caller must cast it to the entry point's real
    // signature and calling convention before calling it.
    return reinterpret_cast<win::ProcAddress>(
        ::GetProcAddress(reinterpret_cast<HMODULE>(module), name));
  }
  win::Handle CreateSemaphoreA(std::int32_t initialCount, std::int32_t maximumCount) override {
    return FromHandle(::CreateSemaphoreA(nullptr, initialCount, maximumCount, nullptr));
  }
  bool ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) override {
    return ::ReleaseSemaphore(ToHandle(semaphore), releaseCount, nullptr) != FALSE;
  }
  std::uint32_t WaitForSingleObject(win::Handle handle, std::uint32_t milliseconds) override {
    // Passed on unchanged, so a failed wait gives WAIT_FAILED (0xFFFFFFFF), which is neither
    // kWaitObject0 nor kWaitTimeout.
    return ::WaitForSingleObject(ToHandle(handle), milliseconds);
  }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
  std::uint32_t GetTickCount() override { return ::GetTickCount(); }
  std::int32_t RegOpenKeyExA(win::HKey parent, const char* subKey, std::uint32_t access,
                             win::HKey* key) override {
    // `key` is written whatever the result and must not be null; starting from null leaves 0 there
    // if nothing was opened.
    HKEY opened = nullptr;
    const LONG result = ::RegOpenKeyExA(ToKey(parent), subKey, 0, access, &opened);
    *key = reinterpret_cast<win::HKey>(opened);
    return result;
  }
  std::int32_t RegQueryValueExA(win::HKey key, const char* valueName, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) override {
    DWORD valueType = 0;
    // DWORD is a distinct type from std::uint32_t, so the in/out values pass through locals.
    DWORD valueSize = size ? *size : 0;
    const LONG result = ::RegQueryValueExA(ToKey(key), valueName, nullptr, &valueType, data,
                                           size ? &valueSize : nullptr);
    if (type) *type = valueType;
    // Copied back on failure as well: a 10-byte value read into a 4-byte buffer returns
    // kErrorMoreData with `*size` set to 10.
    if (size) *size = valueSize;
    return result;
  }
  std::int32_t RegCloseKey(win::HKey key) override { return ::RegCloseKey(ToKey(key)); }
  std::uint32_t RegisterWindowMessageA(const char* name) override {
    return ::RegisterWindowMessageA(name);
  }
  bool PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override {
    // kHwndBroadcast (0xFFFF) becomes HWND_BROADCAST through this cast.
    return ::PostMessageA(reinterpret_cast<HWND>(window), message, wParam, lParam) != FALSE;
  }
  std::int64_t Time() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  // The host's class library is not linked into this DLL; nothing to register with.
  void RegisterExtensionModule(std::uintptr_t) override {}
};

}  // namespace

Platform& DefaultPlatform() {
  // Built on the first call, so Current() can be used during static initialisation in any order.
  static Win32Platform platform;
  return platform;
}

}  // namespace tlx::platform
