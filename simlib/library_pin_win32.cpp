#include <windows.h>

#include "library_pin.h"

namespace tlx::simlib {

void PinLibrary() {
  HMODULE module = nullptr;
  // Any address inside this DLL names it. A failure leaves it unloadable by
  // FreeLibrary, which a client that loads it once never does.
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&PinLibrary), &module);
}

}  // namespace tlx::simlib
