// Windows 95 refuses to load a DLL whose image has a TLS directory with
// LoadLibrary (ERROR_DLL_INIT_FAILED), and Windows 98, Me and NT before Vista
// load it but never set up its TLS. mingw-w64's DLL start-up code brings the
// directory in with the TLS callback it hooks, __dyn_tls_init_callback. This
// DLL has no static TLS of its own (GCC's win32-thread run-time emulates
// thread_local with TlsAlloc), so on 32-bit Windows it defines the hook as
// empty, which leaves the directory out, and has the start-up code's
// DllEntryPoint pass the notifications that the TLS callbacks passed to the
// run-time's thread-key bookkeeping (its lock, and the destructors of
// per-thread data at thread exit).
#include <windows.h>

#if !defined(_WIN64)

extern "C" {

// The run-time's own notification entry (tlsthrd.c): cdecl, not WINAPI.
BOOL __mingw_TLScallback(HANDLE module, DWORD reason, LPVOID reserved);

extern const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;

BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason != DLL_THREAD_ATTACH) __mingw_TLScallback(module, reason, reserved);
  return TRUE;
}

}  // extern "C"

#endif
