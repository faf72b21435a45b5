#include "soak_machines.h"

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "aspi/aspi_library.h"
#include "bench_machines.h"
#include "platform/win_types.h"

namespace tlx::bench {
namespace {

constexpr std::uint8_t kHungTarget = 5;
constexpr std::uint8_t kFailingTarget = 6;
constexpr int kFailEvery = 10;
// Informational exception: failure prediction threshold exceeded.
constexpr std::uint8_t kAscFailurePredicted = 0x5D;
constexpr std::uint8_t kAscqFailurePredicted = 0x10;
constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kModeSense6 = 0x1A;

// The opcodes a hung unit never completes: all but TEST UNIT READY, INQUIRY
// and MODE SENSE, so that it still looks ready and able to predict failures
// while every status poll (and on ASPI every READ CAPACITY) hangs.
std::set<std::uint8_t> HungOpcodes() {
  std::set<std::uint8_t> opcodes;
  for (int opcode = 0; opcode <= 0xFF; ++opcode) {
    if (opcode != kTestUnitReady && opcode != kInquiry && opcode != kModeSense6) {
      opcodes.insert(static_cast<std::uint8_t>(opcode));
    }
  }
  return opcodes;
}

sim::Unit MakeSoakDisk(std::uint8_t target, const std::string& name) {
  sim::Unit unit = sim::MakeDisk(target, "TALVEX", "DISK " + name, "SN " + name);
  unit.readCapacity = sim::MakeReadCapacity(0x3FFFFF, 512);
  return unit;
}

// One request in ten to the failing unit fails (a pass-through, or an
// execute request the manager refuses with SS_ERR).
sim::Fault OneInTen(const char* api, std::uint32_t error) {
  sim::Fault fault;
  fault.api = api;
  fault.targetId = kFailingTarget;
  fault.every = kFailEvery;
  fault.error = error;
  return fault;
}

// A change of one unit of the machine, at a clock time.
sim::TimedChange ChangeUnit(const SoakMachine& soak, std::int64_t at, std::string description,
                            const UnitKey& key, std::function<void(sim::Unit&)> change) {
  sim::TimedChange timed;
  timed.at = at;
  timed.description = soak.name + ": " + std::move(description);
  const bool aspi = soak.machine.platformId == win::kVerPlatformWin32Windows;
  timed.apply = [key, aspi, change](sim::Machine& machine) {
    if (aspi) {
      change(machine.aspi.adapters[key.controller].targets[{key.targetId, key.lun}].unit);
    } else if (sim::Unit* unit = machine.FindUnit(key.controller, 0, key.targetId, key.lun)) {
      change(*unit);
    }
  };
  return timed;
}

// Every unit of a bench shape, and the two added to the first controller.
std::vector<UnitKey> UnitsOf(const TreeShape& shape) {
  const ShapeLayout layout = LayoutOf(shape);
  std::vector<UnitKey> units;
  for (int controller = 0; controller < shape.ports; ++controller) {
    for (int target = 0; target < shape.targets; ++target) {
      for (int lun = 0; lun < shape.luns; ++lun) {
        UnitKey key{
            static_cast<std::uint8_t>(controller), static_cast<std::uint8_t>(target),
            static_cast<std::uint8_t>(lun),
            target * shape.luns + lun < layout.disksOnPort[static_cast<std::size_t>(controller)]};
        units.push_back(key);
      }
      if (controller == 0 && target + 1 == shape.targets) {
        units.push_back(UnitKey{0, kHungTarget, 0, true});
        units.push_back(UnitKey{0, kFailingTarget, 0, true});
      }
    }
  }
  return units;
}

// The hung unit stops completing commands a minute into the run, once the
// first build has found it able to predict failures.
constexpr std::int64_t kHangsAfterSeconds = 60;

void Finish(SoakMachine& soak, const UnitKey& predicting) {
  soak.hung = UnitKey{0, kHungTarget, 0, true};
  soak.failing = UnitKey{0, kFailingTarget, 0, true};
  soak.predicting = predicting;
  soak.machine.simulatedWaits = true;
  const std::int64_t start = soak.machine.clock;
  soak.machine.timeline.push_back(
      ChangeUnit(soak, start + kHangsAfterSeconds, "a disk stops completing commands", soak.hung,
                 [](sim::Unit& unit) { unit.neverCompleteOpcodes = HungOpcodes(); }));
  const std::int64_t at = start + (soak.predictingDay - 1) * kSecondsPerDay + kSecondsPerDay / 4;
  soak.machine.timeline.push_back(
      ChangeUnit(soak, at, "a disk starts predicting its failure", predicting, [](sim::Unit& unit) {
        unit.logPage2F = sim::MakeLogPage2F(kAscFailurePredicted, kAscqFailurePredicted);
      }));
}

}  // namespace

SoakMachine MakeSoakNtServer() {
  // The large server of the discovery benchmarks: 16 ports of 8 units, 64 disks.
  const TreeShape shape{16, 1, 8, 64, 24};
  SoakMachine soak;
  soak.name = "NT server";
  soak.machine = MakeMachine(shape);
  soak.units = UnitsOf(shape);
  sim::Port& port = soak.machine.ports.at(0);
  port.units.push_back(MakeSoakDisk(kHungTarget, "HUNG"));
  port.units.push_back(MakeSoakDisk(kFailingTarget, "FLAKY"));
  // Both are disks the disk class driver has a physical drive for.
  for (const std::uint8_t target : {kHungTarget, kFailingTarget}) {
    sim::PhysicalDrive drive;
    drive.targetId = target;
    drive.geometry = sim::Geometry{4096, 12, 255, 63, 512};
    soak.machine.drives[static_cast<int>(soak.machine.drives.size())] = drive;
  }
  soak.machine.faults.push_back(OneInTen("DeviceIoControl", win::kErrorGenFailure));
  soak.requestTimeOutMs = win::kPassThroughTimeOutSeconds * 1000;
  Finish(soak, UnitKey{5, 0, 1, true});
  return soak;
}

SoakMachine MakeSoakWin98() {
  // Four host adapters of two targets with two LUNs each, eight disks under
  // Int 13h with six drive letters.
  TreeShape shape{4, 2, 2, 8, 6};
  shape.aspi = true;
  SoakMachine soak;
  soak.name = "Windows 98";
  soak.machine = MakeMachine(shape);
  soak.units = UnitsOf(shape);
  auto& targets = soak.machine.aspi.adapters.at(0).targets;
  sim::AspiTarget hung;
  hung.unit = MakeSoakDisk(kHungTarget, "HUNG");
  targets[{kHungTarget, 0}] = hung;
  sim::AspiTarget disk;
  disk.unit = MakeSoakDisk(kFailingTarget, "FLAKY");
  targets[{kFailingTarget, 0}] = disk;
  soak.machine.faults.push_back(OneInTen("SendASPI32Command", win::kSsErr));
  soak.requestTimeOutMs = CAspiLibrary::kCompletionWaitMs;
  Finish(soak, UnitKey{1, 0, 0, true});
  return soak;
}

}  // namespace tlx::bench
