// The machine the simulator library runs: the machine file that
// TLXSCAN_MACHINE names. Without the variable, or when the file cannot be
// read or is not a machine, a Windows NT machine without storage hardware
// (every query answers "not found"), after one line on standard error that
// says why.
#ifndef TLXSCAN_SIMLIB_MACHINE_FROM_ENVIRONMENT_H
#define TLXSCAN_SIMLIB_MACHINE_FROM_ENVIRONMENT_H

#include "machine.h"

namespace tlx::simlib {

sim::Machine MachineFromEnvironment();

}  // namespace tlx::simlib

#endif  // TLXSCAN_SIMLIB_MACHINE_FROM_ENVIRONMENT_H
