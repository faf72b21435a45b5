// Windows 95, 98 and Me export the wide-character (W) forms of most kernel
// calls only as stubs that fail with ERROR_CALL_NOT_IMPLEMENTED. The mingw-w64
// run-time linked into the 32-bit binaries calls three of them: libgcc's
// thread primitives (the mutexes behind static-initialisation guards,
// exception handling and emulated thread-local storage) create their
// semaphores with CreateSemaphoreW, and the C run-time looks up msvcrt.dll and
// advapi32.dll with GetModuleHandleW and LoadLibraryW. This file defines the
// import slots of those three functions, so that the linker takes them from
// here rather than from KERNEL32; each forwards to the ANSI form.
// The 64-bit binaries run on Windows NT only, where the wide forms work.
#include <windows.h>

#if !defined(_WIN64)

namespace {

// The ANSI form of a name, in a buffer of MAX_PATH characters.
bool Narrow(LPCWSTR wide, char* narrow) {
  return WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, MAX_PATH, nullptr, nullptr) != 0;
}

HANDLE WINAPI CreateSemaphoreAnsi(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                                  LONG maximumCount, LPCWSTR name) {
  char narrow[MAX_PATH];
  if (name && !Narrow(name, narrow)) return nullptr;
  return CreateSemaphoreA(attributes, initialCount, maximumCount, name ? narrow : nullptr);
}

HMODULE WINAPI GetModuleHandleAnsi(LPCWSTR name) {
  char narrow[MAX_PATH];
  if (name && !Narrow(name, narrow)) return nullptr;
  return GetModuleHandleA(name ? narrow : nullptr);
}

HMODULE WINAPI LoadLibraryAnsi(LPCWSTR name) {
  char narrow[MAX_PATH];
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!Narrow(name, narrow)) return nullptr;
  return LoadLibraryA(narrow);
}

}  // namespace

// The slots under the names the 32-bit import libraries give them.
extern "C" {
HANDLE(WINAPI* ansiCreateSemaphoreW)
(LPSECURITY_ATTRIBUTES, LONG, LONG,
 LPCWSTR) __asm__("__imp__CreateSemaphoreW@16") = CreateSemaphoreAnsi;
HMODULE(WINAPI* ansiGetModuleHandleW)
(LPCWSTR) __asm__("__imp__GetModuleHandleW@4") = GetModuleHandleAnsi;
HMODULE(WINAPI* ansiLoadLibraryW)(LPCWSTR) __asm__("__imp__LoadLibraryW@4") = LoadLibraryAnsi;
}

#endif
