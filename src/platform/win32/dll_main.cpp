// The DLL entry point. Process attach and detach reach the library frame;
// nothing is discovered here, and every notification succeeds.
#include <windows.h>

#include <cstdint>

#include "platform/process_events.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      tlx::ProcessAttach(reinterpret_cast<std::uintptr_t>(instance));
      break;
    case DLL_PROCESS_DETACH:
      tlx::ProcessDetach();
      break;
    default:  // thread attach and detach
      break;
  }
  return TRUE;
}
