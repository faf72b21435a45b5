/*
 * Turns the environment into a machine value without ever reporting a failure to its caller: an
 * unset or empty variable and a load error all end in the same default-constructed machine.
 */
#include "machine_from_environment.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine_file.h"

namespace tlx::simlib {
namespace {

sim::Machine WithoutStorage(const std::string& reason) {
  std::fprintf(stderr, "tlxscan-sim: %s; simulating a machine without storage hardware\n",
               reason.c_str());
  return sim::Machine{};
}

}  // namespace

sim::Machine MachineFromEnvironment() {
  const char* path = std::getenv("TLXSCAN_MACHINE");
  if (path == nullptr || *path == 0) return WithoutStorage("TLXSCAN_MACHINE is not set");
  sim::MachineFileResult loaded = sim::LoadMachineFile(path);
  if (!loaded) return WithoutStorage(loaded.error.ToString());
  // Moved, not copied, since the local result ends here.
  return std::move(*loaded.machine);
}

}  // namespace tlx::simlib
