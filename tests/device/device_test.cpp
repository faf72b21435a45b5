// The NT device: its logical units are every inquiry-data entry with its
// path id and target id, read by the device itself; and the device record.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/tree_probe.h"

namespace tlx::test {
namespace {

class DeviceTest : public LibraryTest {};

TEST_F(DeviceTest, EveryEntryWithItsBusAndTargetIdBecomesAUnit) {
  struct Case {
    const char* name;
    std::vector<sim::Unit> units;
    std::size_t buses;
    std::vector<std::vector<int>> luns;  // per device, in list order
  };
  const Case cases[] = {
      {"two LUNs of one target", {MakeUnit(2, 0), MakeUnit(2, 1)}, 1, {{0, 1}}},
      // Each of the two devices with target id 2 takes the entry of its own bus.
      {"the same address on two buses", {MakeUnit(2, 0, 0), MakeUnit(2, 0, 1)}, 2, {{0}, {0}}},
      {"LUNs of a target on two buses",
       {MakeUnit(2, 0, 0), MakeUnit(2, 1, 0), MakeUnit(2, 3, 1)},
       2,
       {{0, 1}, {3}}},
      {"a target that comes back later",
       {MakeUnit(1, 0), MakeUnit(3, 0), MakeUnit(1, 4)},
       1,
       {{0, 4}, {0}, {0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Port port = MakePort("aic78xx", 0x6000, c.units);
    port.buses.assign(c.buses, sim::Bus{});
    sim::Machine description;
    description.AddPort(0, std::move(port));
    Load(std::move(description));
    ASSERT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(LunNumbers(0), c.luns);
  }
}

TEST_F(DeviceTest, DeviceWhoseRequestFailsIsPresentWithoutUnits) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(1, 0), MakeUnit(2, 0)}));
  // The first device's inquiry-data request is the second on the port.
  std::uint64_t sequence = 0;
  std::size_t seen = 0;
  for (const sim::Request& request : BuildLog(description)) {
    if (request.api == "DeviceIoControl" && request.code == 0x4100C && ++seen == 2) {
      sequence = request.sequence;
      break;
    }
  }
  ASSERT_NE(sequence, 0u);
  sim::Fault fault = FailRequests("DeviceIoControl", PortDevice(0), 0x4100C);
  fault.sequence = sequence;
  description.faults.push_back(fault);
  Load(std::move(description));

  const Slice slice = QueryDevice(0, 0, 1);
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.U8(TLXSCAN_DEVICE_CONDITION_OFFSET), 1);
  EXPECT_EQ(LunNumbers(0), (std::vector<std::vector<int>>{{}, {0}}));
}

TEST_F(DeviceTest, DeviceWhosePortDoesNotOpenIsDropped) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(1, 0), MakeUnit(2, 0)}));
  // The port opens for the controller and the bus, then not for the first device.
  std::size_t opens = 0;
  for (const sim::Request& request : BuildLog(description)) {
    if (request.api == "CreateFileA" && request.target == PortDevice(0) &&
        request.code == 0xC0000000u && ++opens == 3) {
      sim::Fault fault = FailRequests("CreateFileA", PortDevice(0));
      fault.sequence = request.sequence;
      description.faults.push_back(fault);
    }
  }
  ASSERT_EQ(description.faults.size(), 1u);
  Load(std::move(description));
  EXPECT_EQ(QueryBus(0, 0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(DeviceTargets(0), std::vector<int>{2});
  EXPECT_EQ(QueryDevice(0, 0, 1).status, TLXSCAN_QUERY_NOT_FOUND);
}

TEST_F(DeviceTest, DeviceRecordByteByByte) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(3, 0)}));
  Load(std::move(description));
  const Slice slice = QueryDevice(0, 0, 3);
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  std::vector<std::uint8_t> expected(32, 0xFF);
  expected[0] = 1;  // status
  expected[1] = 1;  // Condition
  expected[2] = 1;
  expected[3] = 1;
  EXPECT_EQ(slice.record, expected);
}

TEST_F(DeviceTest, DeviceRecordSlices) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(3, 0)}));
  Load(std::move(description));
  struct Case {
    std::uint32_t offset, length, status;
    std::size_t writtenFrom, writtenTo;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 1},    // the status alone: no roll-up
      {1, 1, 0, 1, 2},    // the Condition alone
      {4, 28, 0, 4, 32},  // the seven fixed words
      {4, 30, 1, 4, 32},  // the same, then past the end
      {2, 3, 1, 2, 4},    // two fixed bytes; 1 byte is too few for a word
      {5, 4, 1, 0, 0},    // inside a word
      {32, 1, 1, 0, 0},   // past the record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " length " << c.length);
    const Slice slice = QueryDevice(0, 0, 3, c.offset, c.length);
    EXPECT_EQ(slice.status, c.status);
    EXPECT_TRUE(slice.Untouched(0, c.writtenFrom));
    EXPECT_TRUE(slice.Untouched(c.writtenTo, 32));
    for (std::size_t i = c.writtenFrom; i < c.writtenTo; ++i) EXPECT_NE(slice.record[i], kCanary);
  }
  EXPECT_EQ(QueryDevice(0, 0, 4, 5, 4).status, TLXSCAN_QUERY_NOT_FOUND);
  std::uint8_t record[32];
  const std::uint8_t key[] = {0, 0, 3};
  EXPECT_EQ(GetScsiDevice(record, key, 0, 32), TLXSCAN_QUERY_OK);
}

}  // namespace
}  // namespace tlx::test
