/*
 * Ties the library's attach and detach to the installed simulated machine in mirrored order, and
 * uses that pairing for a dry run whose request log it returns.
 */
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

std::vector<sim::Request> BuildLog(const sim::Machine& machine) {
  SimulatedLibrary library(machine);
  const std::uint8_t key = 0;
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
  GetScsiControllerEx(record, &key, 0, 1, 2);  // any query builds the tree
  // Returned by value, since the machine goes away with the local fixture.
  return library.machine().Log();
}

}  // namespace tlx::test
