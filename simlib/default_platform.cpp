// The platform every node of this library talks to: the simulated machine of
// TLXSCAN_MACHINE, made at the process attach; its file is read at the first request.
#include "library_pin.h"
#include "machine_from_environment.h"
#include "platform/platform.h"
#include "wall_clock_machine.h"

namespace tlx::platform {

Platform& DefaultPlatform() {
  // Never destroyed: the ASPI manager's thread may still be waiting on it when
  // the process ends, and the library stays loaded until then (library_pin.h).
  static Platform* const machine = [] {
    simlib::PinLibrary();
    return new simlib::WallClockMachine(&simlib::MachineFromEnvironment);
  }();
  return *machine;
}

}  // namespace tlx::platform
