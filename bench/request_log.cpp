// Prints every platform request of a scripted session on four machines: the
// builds, every query of every layer with selectors 0, 1 and 2, cache expiry,
// a unit that starts predicting its failure, a clock set back, CleanUpScsi and
// a rebuild. Two builds of the library send the same to the hardware when
// their outputs are the same:
//   tlxscan_request_log > before.txt   (then, with the change applied)
//   tlxscan_request_log > after.txt && cmp before.txt after.txt
#include <cstdint>
#include <cstdio>

#include "bench_machines.h"
#include "tlxscan.h"

namespace tlx::bench {
namespace {

void PrintLog(sim::SimMachine& machine, const char* stage) {
  std::printf("== %s\n", stage);
  for (const sim::Request& r : machine.Log()) {
    std::printf("%llu %s %s code=%x in=%u out=%u ok=%d error=%u address=%u/%u/%u cdb=",
                static_cast<unsigned long long>(r.sequence), r.api.c_str(), r.target.c_str(),
                r.code, r.inSize, r.outSize, r.succeeded ? 1 : 0, r.error, r.pathId, r.targetId,
                r.lun);
    for (const std::uint8_t byte : r.cdb) std::printf("%02x", byte);
    std::printf("\n");
  }
  machine.ClearLog();
}

// Every layer's whole record and a single field, with its status, first byte and
// the hash of the buffer.
void QueryEverything(const TreeShape& shape, std::uint32_t selector) {
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE] = {};
  // The status, the first byte and a hash (FNV-1a) of the whole buffer,
  // which holds every byte the queries so far have written.
  const auto show = [&](const char* what, std::uint32_t status) {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : record) hash = (hash ^ byte) * 16777619u;
    std::printf("%s=%u/%u/%08x ", what, status, record[0], hash);
  };
  // One key past the last controller answers as not found.
  for (int port = 0; port <= shape.ports; ++port) {
    std::uint8_t key[4] = {static_cast<std::uint8_t>(port), 0, 0, 0};
    show("controller",
         GetScsiControllerEx(record, key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, selector));
    show("bus", GetScsiBusEx(record, key, 0, TLXSCAN_BUS_RECORD_SIZE, selector));
    for (int target = 0; target < shape.targets; ++target) {
      key[2] = static_cast<std::uint8_t>(target);
      show("device", GetScsiDeviceEx(record, key, 0, TLXSCAN_DEVICE_RECORD_SIZE, selector));
      for (int lun = 0; lun < shape.luns; ++lun) {
        key[3] = static_cast<std::uint8_t>(lun);
        show("unit", GetScsiLunEx(record, key, 0, TLXSCAN_LUN_RECORD_SIZE, selector));
        show("condition", GetScsiLunEx(record, key, TLXSCAN_LUN_CONDITION_OFFSET,
                                       TLXSCAN_LUN_CONDITION_WIDTH, selector));
        show("disk", GetScsiDiskEx(record, key, 0, TLXSCAN_DISK_RECORD_SIZE, selector));
        show("size", GetScsiDiskEx(record, key, TLXSCAN_DISK_SIZE_OFFSET, TLXSCAN_DISK_SIZE_WIDTH,
                                   selector));
      }
    }
  }
  std::printf("\n");
}

void Session(const TreeShape& shape) {
  sim::SimMachine machine(MakeMachine(shape));
  const sim::ScopedMachine installed(machine);
  TlxScanProcessAttach();
  for (const std::uint32_t selector : {0u, 1u, 2u}) QueryEverything(shape, selector);
  PrintLog(machine, "build and first queries");
  QueryEverything(shape, 0);
  PrintLog(machine, "cached");
  machine.AdvanceClock(29);
  QueryEverything(shape, 0);
  PrintLog(machine, "29 s later");
  machine.AdvanceClock(1);
  QueryEverything(shape, 0);
  PrintLog(machine, "30 s later");
  machine.Edit([](sim::Machine& m) {
    for (auto& [number, port] : m.ports) {
      for (sim::Unit& unit : port.units) {
        if (unit.logPage2F) unit.logPage2F = sim::MakeLogPage2F(0x5D, 0x10);
      }
    }
  });
  machine.AdvanceClock(31);
  QueryEverything(shape, 0);
  PrintLog(machine, "failure predicted");
  machine.SetClock(5);
  QueryEverything(shape, 2);
  PrintLog(machine, "clock set back");
  CleanUpScsi();
  QueryEverything(shape, 0);
  PrintLog(machine, "after CleanUpScsi");
  TlxScanProcessDetach();
  std::printf("broadcasts=%zu misuses=%zu\n", machine.Posted().size(), machine.Misuses().size());
}

}  // namespace
}  // namespace tlx::bench

int main() {
  const tlx::bench::TreeShape shapes[] = {
      {1, 1, 1, 1, 0}, {2, 2, 2, 4, 3}, {4, 1, 3, 6, 5}, {3, 2, 2, 0, 0}};
  for (const tlx::bench::TreeShape& shape : shapes) tlx::bench::Session(shape);
  return 0;
}
