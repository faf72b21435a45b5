// Runs the library on a simulated machine the way a long-lived host process
// does and checks what every host may rely on: each export returns 0, 1 or
// 10, a whole record of an existing node reads with 0 and holds values the
// library can produce, and no handle, registry key or misuse is left behind.
#ifndef TLXSCAN_FUZZ_SUPPORT_LIBRARY_RUN_H
#define TLXSCAN_FUZZ_SUPPORT_LIBRARY_RUN_H

#include <functional>

#include "fuzz_input.h"
#include "machine.h"
#include "sim_machine.h"

namespace tlx::fuzz {

// Installs `machine`, attaches the library, walks the whole tree, then runs
// the operations the rest of `script` asks for (walks, clock steps, single
// record slices with any key, offset, length and selector, CleanUpScsi), and
// finally cleans up and detaches. With `edit`, the script may also change the
// running machine (a reply that changes between two polls), taking what the
// change needs from the script. A broken property aborts the run.
using MachineEdit = std::function<void(sim::SimMachine&, FuzzInput&)>;
void RunLibrary(sim::Machine machine, FuzzInput& script, const MachineEdit& edit = {});

// Reads every record of every node, under every selector, checking each
// reply. The library must be attached on an installed machine.
void WalkAllRecords();

}  // namespace tlx::fuzz

#endif  // TLXSCAN_FUZZ_SUPPORT_LIBRARY_RUN_H
