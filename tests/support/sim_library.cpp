#include "support/sim_library.h"

#include "platform/platform.h"
#include "tlxscan.h"

namespace tlx::test {

SimulatedLibrary::SimulatedLibrary(sim::Machine machine)
    : machine_(std::make_unique<sim::SimMachine>(std::move(machine))) {
  platform::Install(machine_.get());
  TlxScanProcessAttach();
}

SimulatedLibrary::~SimulatedLibrary() {
  TlxScanProcessDetach();
  platform::Install(nullptr);
}

}  // namespace tlx::test
