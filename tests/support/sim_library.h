// The library loaded on a fresh simulated machine: the machine is installed
// as the platform and the library attached for the fixture's life; at the end
// the library is detached (the last detach releases the tree) and the machine
// uninstalled.
#ifndef TLXSCAN_TESTS_SUPPORT_SIM_LIBRARY_H
#define TLXSCAN_TESTS_SUPPORT_SIM_LIBRARY_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine.h"
#include "sim_machine.h"

namespace tlx::test {

class SimulatedLibrary {
 public:
  explicit SimulatedLibrary(sim::Machine machine = {});
  ~SimulatedLibrary();
  SimulatedLibrary(const SimulatedLibrary&) = delete;
  SimulatedLibrary& operator=(const SimulatedLibrary&) = delete;

  sim::SimMachine& machine() { return *machine_; }

 private:
  std::unique_ptr<sim::SimMachine> machine_;
};

// The requests the tree build makes on a copy of `machine`: a dry run that
// finds the sequence numbers a fault is to hit.
std::vector<sim::Request> BuildLog(const sim::Machine& machine);

// A test that loads the library on a machine of its own with Load().
class LibraryTest : public ::testing::Test {
 protected:
  sim::SimMachine& Load(sim::Machine machine) {
    library_.reset();
    library_ = std::make_unique<SimulatedLibrary>(std::move(machine));
    return library_->machine();
  }
  sim::SimMachine& Sim() { return library_->machine(); }
  void TearDown() override { library_.reset(); }

 private:
  std::unique_ptr<SimulatedLibrary> library_;
};

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_SUPPORT_SIM_LIBRARY_H
