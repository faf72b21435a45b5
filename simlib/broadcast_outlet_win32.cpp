// The simulated machine's broadcast goes to the real top-level windows: a
// client's window procedure compares the message with the id that its own
// RegisterWindowMessageA returned, so both must come from user32.
#include <windows.h>

#include "broadcast_outlet.h"

namespace tlx::simlib {

std::uint32_t RegisterMessageOutside(sim::SimMachine&, const char* name) {
  return ::RegisterWindowMessageA(name);
}

bool PostMessageOutside(sim::SimMachine&, std::uintptr_t window, std::uint32_t message,
                        std::uintptr_t wParam, std::intptr_t lParam) {
  return ::PostMessageA(reinterpret_cast<HWND>(window), message, wParam, lParam) != FALSE;
}

}  // namespace tlx::simlib
