// The registry reads: each port's "Driver" text and "IOAddress" in the device
// map, its CM_RESOURCE_LIST in the resource map, and the two cache lives.
// Input: up to eight values, each a choice of value, a type and its bytes (a
// 16-bit length, then the bytes), or the value's removal; then the script of
// library operations. ReadPortRegistry is also called directly with every
// combination of the outputs it may be given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base_machine.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "library_run.h"
#include "ntport/port_registry.h"
#include "sim_machine.h"

namespace {

struct ValueSlot {
  const char* key;
  const char* name;
};

const std::array<ValueSlot, 8> kSlots = {{
    {"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0", "Driver"},
    {"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0", "IOAddress"},
    {"HARDWARE\\RESOURCEMAP\\ScsiAdapter\\aic78xx", "\\Device\\ScsiPort0.Raw"},
    {"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1", "Driver"},
    {"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1", "IOAddress"},
    {"HARDWARE\\RESOURCEMAP\\ScsiAdapter\\atapi", "\\Device\\ScsiPort1.Raw"},
    {"Software\\Talvex\\Orvanta\\Tlxscan", "MaxSecondsToCacheScsiStatus"},
    {"Software\\Talvex\\Orvanta\\Tlxscan", "MaxSecondsToCacheScsiSize"},
}};

// REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ,
// REG_RESOURCE_LIST; the last choice takes any 32-bit type.
const std::array<std::uint32_t, 7> kTypes = {0, 1, 2, 3, 4, 7, 8};

void ReadDirectly(tlx::sim::Machine machine) {
  tlx::sim::SimMachine simulated(std::move(machine));
  tlx::sim::ScopedMachine installed(simulated);
  for (std::uint8_t port = 0; port < 3; ++port) {
    for (int outputs = 0; outputs < 4; ++outputs) {
      std::uint32_t ioAddress = 0xFFFFFFFFu;
      std::uint8_t interfaceType = 0;
      std::string driver;
      tlx::ReadPortRegistry(port, (outputs & 1) != 0 ? &ioAddress : nullptr, driver,
                            (outputs & 2) != 0 ? &interfaceType : nullptr);
      FUZZ_CHECK(driver.find('\0') == std::string::npos);
      FUZZ_CHECK(interfaceType <= 4);
      volatile bool ide = tlx::IsIdeChannel(ioAddress, driver);
      (void)ide;
    }
  }
  FUZZ_CHECK(simulated.Misuses().empty());
  FUZZ_CHECK(simulated.OpenKeys() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tlx::fuzz::FuzzInput input(data, size);
  tlx::sim::Machine machine = tlx::fuzz::BaseMachine();
  const std::size_t values = input.Below(9);
  for (std::size_t i = 0; i < values; ++i) {
    const ValueSlot& slot = kSlots[input.Below(kSlots.size())];
    const std::uint8_t choice = input.U8();
    if (choice == 0xFF) {
      machine.registry[slot.key].values.erase(slot.name);
      continue;
    }
    tlx::sim::RegistryValue value;
    value.type = choice % (kTypes.size() + 1) < kTypes.size() ? kTypes[choice % (kTypes.size() + 1)]
                                                              : input.U32();
    value.data = input.LongBytes(1024);
    machine.SetValue(slot.key, slot.name, std::move(value));
  }
  ReadDirectly(machine);
  tlx::fuzz::RunLibrary(std::move(machine), input);
  return 0;
}
