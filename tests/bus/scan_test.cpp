// The NT bus scan: one device per target id the port's inquiry data list,
// repeats left out only between neighbours of a chain, and the walk kept
// inside the bytes the port driver returned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/scsi_bus.h"
#include "device/scsi_device.h"
#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/tree_probe.h"

namespace tlx::test {
namespace {

// Scan is the usual way in: it loads a machine whose only port is number 0 and hands back the bus
// record, after which a test asks DeviceTargets and QueryDevice about the devices below it. Looped
// cases call Scan once each, so every case gets a machine of its own.
class BusScanTest : public LibraryTest {
 protected:
  // Builds the tree for a port 0 and returns its bus record.
  Slice Scan(sim::Port port) {
    sim::Machine description;
    // The port is moved into the description, so a caller that passes std::move(port) must not
    // read its own port afterwards. The loops below keep their expected values in the case, not in
    // the port.
    description.AddPort(0, std::move(port));
    Load(std::move(description));
    return QueryBus(0, 0);
  }
};

TEST_F(BusScanTest, OneDevicePerTargetIdInDiscoveryOrder) {
  struct Case {
    const char* name;
    std::vector<sim::Unit> units;
    std::size_t buses;
    std::vector<int> targets;
  };
  // A unit is compared only with the one before it in its chain. Targets 0, 0, 2 therefore give
  // devices 0 and 2, while 1, 3, 1 gives three devices because 3 stands between the two units of
  // target 1. Units on different buses are not neighbours, so target 4 on buses 0 and 1 gives two
  // devices.
  const Case cases[] = {
      {"LUNs of a target one after another",
       {MakeUnit(0, 0), MakeUnit(0, 1), MakeUnit(2, 0)},
       1,
       {0, 2}},
      {"a target that comes back later",
       {MakeUnit(1, 0), MakeUnit(3, 0), MakeUnit(1, 1)},
       1,
       {1, 3, 1}},
      {"the same target on two buses", {MakeUnit(4, 0, 0), MakeUnit(4, 0, 1)}, 2, {4, 4}},
      {"entries on bus 1 only", {MakeUnit(5, 0, 1), MakeUnit(6, 0, 1)}, 2, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Port port = MakePort("aic78xx", 0x6000, c.units);
    // The bus count is set for each case because a unit may sit on bus 1 while bus 0 is empty, as
    // in the last case.
    port.buses.assign(c.buses, sim::Bus{});
    // Only bus 0 gets the id 6; a second bus keeps its default, so reading 6 back shows which bus
    // the id was taken from.
    port.buses[0].initiatorId = 6;
    const Slice slice = Scan(std::move(port));
    ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(slice.U8(TLXSCAN_BUS_INITIATOR_ID_OFFSET), 6) << "from bus 0";
    EXPECT_EQ(DeviceTargets(0), c.targets);
    // One read for the bus, then one for each device.
    EXPECT_EQ(ScanReads(Sim().Log(), PortDevice(0)), 1 + c.targets.size());
    // The lookup goes by target id, so a list with a repeat such as 1, 3, 1 simply asks for target
    // 1 twice.
    for (int target : c.targets) {
      EXPECT_EQ(QueryDevice(0, 0, static_cast<std::uint8_t>(target)).status, TLXSCAN_QUERY_OK);
    }
    // Asking under bus number 1 must fail even in the two-bus cases, where units really sit on the
    // port's bus 1. Each case lists at least one target, so the first element exists.
    EXPECT_EQ(QueryDevice(0, 1, static_cast<std::uint8_t>(c.targets[0])).status,
              TLXSCAN_QUERY_NOT_FOUND)
        << "every device is under bus number 0";
  }
}

TEST_F(BusScanTest, NoBusesGivesAPresentBusWithoutDevices) {
  sim::Port port = MakePort("aic78xx", 0x6000);
  // With no bus in the reply there is no initiator id to take, and the record shows 0xFF instead.
  // The controller still counts one bus, because the request itself succeeded.
  port.buses.clear();
  const Slice slice = Scan(std::move(port));
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.U8(TLXSCAN_BUS_INITIATOR_ID_OFFSET), 0xFF);
  EXPECT_TRUE(DeviceTargets(0).empty());
  EXPECT_EQ(QueryController(0).U8(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET), 1);
}

TEST_F(BusScanTest, FailedRequestDropsTheBusButNotTheController) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(0, 0)}));
  description.AddPort(1, MakePort("aic78xx", 0x6100, {MakeUnit(0, 0)}));
  // The fault is tied to the device of port 0 and to one control code, so port 1 answers normally
  // and shows whether the scan carries on after a failure.
  description.faults.push_back(FailRequests("DeviceIoControl", PortDevice(0), 0x4100C));
  Load(std::move(description));
  const Slice controller = QueryController(0);
  ASSERT_EQ(controller.status, TLXSCAN_QUERY_OK);
  // The count is 0 here but 1 in the test with no buses: a failed request removes the bus node, an
  // empty reply does not.
  EXPECT_EQ(controller.U8(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET), 0);
  EXPECT_EQ(QueryBus(0, 0).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(QueryDevice(0, 0, 0).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(QueryBus(1, 0).status, TLXSCAN_QUERY_OK) << "the build went on";
}

TEST_F(BusScanTest, WalkStaysInsideTheReturnedBytes) {
  struct Case {
    const char* name;
    RawInquiryData data;
    std::vector<int> targets;
  };
  // With one bus its first entry can start at byte 12. An entry has a 12-byte header followed by
  // its INQUIRY data, so 12 + 12 + 36 puts the next one at 60. With 100 bytes of data the entry at
  // 60 would end at 172, past the 120 returned. In the 56-byte reply the header at 48 would need
  // to reach 60. A next offset of 0 ends a chain.
  const Case cases[] = {
      {"a bus offset past the end", RawInquiryData(100).Buses(1).Bus(0, 7, 600), {}},
      {"a next offset past the end",
       RawInquiryData(100).Buses(1).Bus(0, 7, 12).Entry(12, 0, 1, 0, 36, 4000),
       {1}},
      {"a cycle",
       RawInquiryData(120)
           .Buses(1)
           .Bus(0, 7, 12)
           .Entry(12, 0, 1, 0, 36, 60)
           .Entry(60, 0, 2, 0, 36, 12),
       {1, 2}},
      {"an entry whose INQUIRY data run past the end",
       RawInquiryData(120)
           .Buses(1)
           .Bus(0, 7, 12)
           .Entry(12, 0, 1, 0, 36, 60)
           .Entry(60, 0, 2, 0, 100, 0),
       {1}},
      {"an entry header cut short",
       RawInquiryData(56).Buses(1).Bus(0, 7, 12).Entry(12, 0, 1, 0, 0, 48).Truncate(56),
       {1}},
      {"NumberOfBuses 255 in a short reply", RawInquiryData(20).Buses(255).Bus(0, 7, 0), {}},
      // Neighbours of one chain with one target id on two path ids are two devices.
      {"one target id on two path ids, one after the other",
       RawInquiryData(120)
           .Buses(1)
           .Bus(0, 7, 12)
           .Entry(12, 0, 3, 0, 36, 60)
           .Entry(60, 1, 3, 0, 36, 0),
       {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Port port = MakePort("aic78xx", 0x6000);
    // The port is made without units, so any device found must come from these hand-built bytes.
    port.rawInquiryData = c.data.bytes();
    const Slice slice = Scan(std::move(port));
    ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK) << "the bus is present";
    EXPECT_EQ(slice.U8(TLXSCAN_BUS_INITIATOR_ID_OFFSET), 7);
    EXPECT_EQ(DeviceTargets(0), c.targets);
    EXPECT_EQ(Sim().OpenHandles(), 0u);
  }
}

TEST_F(BusScanTest, BusRecordByteByByte) {
  sim::Port port = MakePort("atapi", 0x1F0, {MakeUnit(0, 0)});
  port.buses[0].initiatorId = 7;
  sim::Machine description;
  description.AddPort(0, std::move(port));
  Load(std::move(description));
  const Slice slice = QueryBus(0, 0, 0, TLXSCAN_BUS_RECORD_SIZE, 1);
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  // The 23 bytes are three single bytes, three 4-byte words, the address and a last word. The
  // address therefore starts at 3 + 3 * 4 = 15, the offset used in the slice below.
  const std::vector<std::uint8_t> expected = {
      1,    1,    7,           // Condition, status, initiator id
      0xFF, 0xFF, 0xFF, 0xFF,  // fixed words 1 to 3
      0xFF, 0xFF, 0xFF, 0xFF,  //
      0xFF, 0xFF, 0xFF, 0xFF,  //
      0xF0, 0x01, 0,    0,     // the controller's I/O address
      1,    0,    0,    0,     // fixed word 4
  };
  EXPECT_EQ(slice.record, expected);

  // A slice lands at its own offset in the buffer, not at the front: bytes 15 to 18 are written
  // and those on both sides stay as they were.
  const Slice address = QueryBus(0, 0, 15, 4, 1);
  EXPECT_EQ(address.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(address.U32(15), 0x1F0u);
  EXPECT_TRUE(address.Untouched(0, 15));
  EXPECT_TRUE(address.Untouched(19, 23));
  EXPECT_EQ(QueryBus(0, 0, 15, 4, 0).status, TLXSCAN_QUERY_NOT_FOUND) << "selector 0 hides IDE";
  // Offset 4 is inside the fixed word that starts at 3, so the slice does not begin on a field.
  EXPECT_EQ(QueryBus(0, 0, 4, 4, 1).status, TLXSCAN_QUERY_BAD_REQUEST);
  // This slice begins on a field but ends at 3 + 14 = 17, in the middle of the address.
  EXPECT_EQ(QueryBus(0, 0, 3, 14, 1).status, TLXSCAN_QUERY_BAD_REQUEST);
}

// A bus node given the port device name by its controller reads that port's
// inquiry data; without one it builds the name from its port number.
TEST(BusNode, UsesThePortDeviceNameItIsGiven) {
  sim::Machine description;
  // The two ports hold different targets, 5 and 2, so the target id found tells which port was
  // read.
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(5, 0)}));
  description.AddPort(7, MakePort("aic78xx", 0x7000, {MakeUnit(2, 0)}));
  sim::SimMachine machine(std::move(description));
  sim::ScopedMachine installed(machine);

  const std::string given = PortDevice(7);
  // The bus number arguments are the same as for the unnamed bus below, so only the name can lead
  // to target 2 on port 7.
  CScsiBus named(0, 0, false, &given);
  ASSERT_TRUE(named.IsPresent());
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(named.GetDeviceList().size(), 1u);
  EXPECT_EQ(named.GetDeviceList()[0]->GetTargetId(), 2);

  CScsiBus unnamed(0, 0, false, nullptr);
  ASSERT_TRUE(unnamed.IsPresent());
  ASSERT_EQ(unnamed.GetDeviceList().size(), 1u);
  EXPECT_EQ(unnamed.GetDeviceList()[0]->GetTargetId(), 5);
}

}  // namespace
}  // namespace tlx::test
