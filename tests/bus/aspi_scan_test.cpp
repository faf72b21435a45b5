// The ASPI bus and device scans: target ids 0 to 15 probed for LUN 0, then
// LUNs 0 to 15 of every target that answered, each with SC_GET_DEV_TYPE.
#include <gtest/gtest.h>

#include <set>

#include "platform/win_types.h"
#include "support/aspi_machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

// The device-type probes to host adapter 0: (target, LUN), in order.
std::vector<std::pair<int, int>> Probes(const sim::SimMachine& machine) {
  // Log order is kept and repeats are not removed, so a test can check both the sequence of the
  // scan and how often an address was asked.
  std::vector<std::pair<int, int>> probes;
  for (const sim::Request& request : machine.Log()) {
    if (request.api == "SendASPI32Command" && request.code == win::kScGetDevType) {
      probes.emplace_back(request.targetId, request.lun);
    }
  }
  return probes;
}

// Asks for targets up to 19, past the last one the scan probes, so that a device recorded beyond
// 15 would show.
std::set<int> Devices() {
  std::set<int> found;
  for (int target = 0; target < 20; ++target) {
    if (QueryDevice(0, 0, static_cast<std::uint8_t>(target)).status == TLXSCAN_QUERY_OK) {
      found.insert(target);
    }
  }
  return found;
}

// Goes to LUN 19 for the same reason: the scan ends at 15.
std::set<int> Luns(std::uint8_t target) {
  std::set<int> found;
  for (int lun = 0; lun < 20; ++lun) {
    if (QueryLun(0, 0, target, static_cast<std::uint8_t>(lun)).status == TLXSCAN_QUERY_OK) {
      found.insert(lun);
    }
  }
  return found;
}

class AspiScanTest : public LibraryTest {};

// Target 5 is listed before target 0 on purpose: the order comes from the scan, not from the way
// the machine was described.
TEST_F(AspiScanTest, TargetsThatAnswerBecomeDevicesInOrder) {
  sim::Machine machine = OneAdapter({{{5, 0}, AspiUnit(1)}, {{0, 0}, AspiUnit(1)}});
  machine.aspi.adapters[0].scsiId = 3;
  sim::SimMachine& sim = Load(machine);
  EXPECT_EQ(Devices(), (std::set<int>{0, 5}));

  const Slice bus = QueryBus(0, 0);
  ASSERT_EQ(bus.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(bus.U8(TLXSCAN_BUS_STATUS_OFFSET), 1);
  EXPECT_EQ(bus.U8(TLXSCAN_BUS_INITIATOR_ID_OFFSET), 7);  // whatever the adapter says
  EXPECT_EQ(bus.U32(TLXSCAN_BUS_FIXED_WORD1_OFFSET), 0xFFFFFFFFu);
  EXPECT_EQ(bus.U32(TLXSCAN_BUS_FIXED_WORD2_OFFSET), 0xFFFFFFFFu);
  EXPECT_EQ(bus.U32(TLXSCAN_BUS_FIXED_WORD3_OFFSET), 0xFFFFFFFFu);
  EXPECT_EQ(bus.U32(TLXSCAN_BUS_FIXED_WORD4_OFFSET), 1u);
  EXPECT_EQ(QueryController(0).U8(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET), 1);
  // The adapter's own id, 3, is reported with the controller, while the bus keeps its fixed 7.
  EXPECT_EQ(QueryController(0).U32(TLXSCAN_CONTROLLER_ADAPTER_SCSI_ID_OFFSET), 3u);

  // 16 probes of the bus for LUN 0, then 16 for each device found, in order.
  std::vector<std::pair<int, int>> expected;
  // The two scans are interleaved: a target that answers has its LUNs probed before the next
  // target is tried. LUN 0 of such a target is therefore asked twice, giving (0,0), (0,0), (0,1)
  // and so on, 16 + 2 * 16 = 48 probes in all.
  for (int target = 0; target < 16; ++target) {
    expected.emplace_back(target, 0);
    if (target == 0 || target == 5) {
      for (int lun = 0; lun < 16; ++lun) expected.emplace_back(target, lun);
    }
  }
  EXPECT_EQ(Probes(sim), expected);
}

TEST_F(AspiScanTest, ABusWithoutDevicesIsPresent) {
  sim::SimMachine& sim = Load(OneAdapter({}));
  const Slice bus = QueryBus(0, 0);
  ASSERT_EQ(bus.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(bus.U8(TLXSCAN_BUS_CONDITION_OFFSET), 1);
  EXPECT_TRUE(Devices().empty());
  // One probe per target and no LUN scan. The 20 queries made by Devices add none, since they are
  // answered from the tree already built.
  EXPECT_EQ(Probes(sim).size(), 16u);
}

// A unit waits at target 16 as well, so the scan must stop by its own limit and not for want of an
// answer.
TEST_F(AspiScanTest, Target15IsTheLastProbed) {
  sim::SimMachine& sim = Load(OneAdapter({{{15, 0}, AspiUnit(1)}, {{16, 0}, AspiUnit(1)}}));
  EXPECT_EQ(Devices(), (std::set<int>{15}));
  for (const auto& [target, lun] : Probes(sim)) EXPECT_LT(target, 16);
}

TEST_F(AspiScanTest, LunsThatAnswerBecomeUnitsInOrder) {
  sim::SimMachine& sim = Load(OneAdapter({{{2, 9}, AspiUnit(1)},
                                          {{2, 0}, AspiUnit(1)},
                                          {{2, 1}, AspiUnit(1)},
                                          {{2, 16}, AspiUnit(1)},
                                          {{3, 1}, AspiUnit(1)}}));
  // The gap between LUN 1 and LUN 9 does not end the scan, and LUN 16 is there but never asked
  // for.
  EXPECT_EQ(Luns(2), (std::set<int>{0, 1, 9}));
  // Target 3 has no LUN 0: the bus finds no device there.
  EXPECT_EQ(Devices(), (std::set<int>{2}));
  for (const auto& [target, lun] : Probes(sim)) EXPECT_LT(lun, 16);
}

TEST_F(AspiScanTest, ADeviceWithoutUnitsStaysInItsBus) {
  sim::Machine machine = OneAdapter({{{4, 0}, AspiUnit(1)}});
  // The device's own probe of LUN 0 fails, after the bus's probe found the target.
  std::uint64_t devicesProbe = 0;
  int seen = 0;
  // A first run on the same machine finds the number of the request to break: the second probe of
  // target 4, LUN 0 is the device's own, the first being the bus's.
  for (const sim::Request& request : BuildLog(machine)) {
    if (request.api == "SendASPI32Command" && request.code == win::kScGetDevType &&
        request.targetId == 4 && request.lun == 0 && ++seen == 2) {
      devicesProbe = request.sequence;
    }
  }
  ASSERT_NE(devicesProbe, 0u);
  sim::Fault fault;
  // Tied to one request, so the bus's probe still succeeds. This relies on the second run making
  // the same requests in the same order.
  fault.sequence = devicesProbe;
  fault.error = win::kSsNoDevice;
  machine.faults.push_back(fault);
  Load(machine);
  const Slice device = QueryDevice(0, 0, 4);
  // Finding a device and finding its units are separate steps: failing the second leaves the
  // device in place with an empty list of LUNs.
  ASSERT_EQ(device.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(device.U8(TLXSCAN_DEVICE_CONDITION_OFFSET), 1);
  EXPECT_TRUE(Luns(4).empty());
}

}  // namespace
}  // namespace tlx::test
