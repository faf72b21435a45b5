// Where the library's broadcast goes when it leaves the simulated machine.
// On Windows: the real RegisterWindowMessageA and PostMessageA of user32, so
// that the client's top-level windows receive it. Elsewhere, where there are
// no windows: a line per broadcast written to the file descriptor that
// TLXSCAN_BROADCAST_FD names or appended to the file TLXSCAN_BROADCAST_FILE
// names (docs/testing-clients.md).
#ifndef TLXSCAN_SIMLIB_BROADCAST_OUTLET_H
#define TLXSCAN_SIMLIB_BROADCAST_OUTLET_H

#include <cstdint>

#include "sim_machine.h"

namespace tlx::simlib {

std::uint32_t RegisterMessageOutside(sim::SimMachine& machine, const char* name);
bool PostMessageOutside(sim::SimMachine& machine, std::uintptr_t window, std::uint32_t message,
                        std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace tlx::simlib

#endif  // TLXSCAN_SIMLIB_BROADCAST_OUTLET_H
