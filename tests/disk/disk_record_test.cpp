// GetScsiDiskEx: which units have a disk, the DiskRecord and its slices, and
// the broadcast of the raw unit status against the disk's own last report.
#include <gtest/gtest.h>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

class DiskRecordTest : public LibraryTest {
 protected:
  // Port 0: a disk reporting no exception with C: and D:, a CD-ROM, a tape,
  // an optical-memory unit, and a disk that no physical drive carries.
  sim::SimMachine& LoadServer() {
    sim::Machine m;
    sim::Unit optical = PredictingDisk(5, "MO-1");
    optical.inquiry[0] = 7;
    const std::vector<int> drives = AddPortWithDrives(
        m, 0, ScsiPort({PredictingDisk(0, "SN-0"), PlainUnit(2, 5), PlainUnit(3, 1), optical}),
        sim::Geometry{100, 12, 16, 63, 512});
    m.ports[0].units.push_back(PredictingDisk(6, "ORPHAN"));
    m.volumes['C'] = sim::Volume{drives[0]};
    m.volumes['D'] = sim::Volume{drives[0]};
    return Load(m);
  }
};

TEST_F(DiskRecordTest, WholeRecord) {
  sim::SimMachine& machine = LoadServer();
  const Slice s = QueryDisk(0, 0, 0, 0);
  ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(s.U8(0), 2);
  EXPECT_EQ(s.U32(1), 49u);
  for (int word = 0; word < 16; ++word) EXPECT_EQ(s.U32(5 + 4 * word), 0xFFFFFFFFu) << word;
  EXPECT_EQ(s.U32(69), 512u);
  EXPECT_EQ(s.Bytes(73, 4), (std::vector<std::uint8_t>{0, 0, 1, 1}));
  EXPECT_EQ(s.U32(77), 0x0Cu);
  EXPECT_EQ(machine.Posted().size(), 1u) << "status 2 differs from the stored 1";
}

TEST_F(DiskRecordTest, WhichUnitsHaveADisk) {
  LoadServer();
  struct Case {
    const char* name;
    std::uint8_t target;
    std::uint32_t status;
  };
  const Case cases[] = {
      {"direct access", 0, TLXSCAN_QUERY_OK},
      {"CD-ROM", 2, TLXSCAN_QUERY_NOT_FOUND},
      {"tape", 3, TLXSCAN_QUERY_NOT_FOUND},
      {"optical memory", 5, TLXSCAN_QUERY_OK},
      {"disk without a physical drive", 6, TLXSCAN_QUERY_NOT_FOUND},
      {"no unit", 9, TLXSCAN_QUERY_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unit and its disk are looked up before the offset: a bad offset
    // still answers 10 for a unit without a disk.
    const Slice s = QueryDisk(0, 0, c.target, 0, 2, 4);
    const std::uint32_t expected =
        c.status == TLXSCAN_QUERY_OK ? std::uint32_t{TLXSCAN_QUERY_BAD_REQUEST} : c.status;
    EXPECT_EQ(s.status, expected);
    EXPECT_TRUE(s.Untouched());
    EXPECT_EQ(QueryDisk(0, 0, c.target, 0).status, c.status);
    if (c.target != 9) {
      EXPECT_EQ(QueryLun(0, 0, c.target, 0).status, TLXSCAN_QUERY_OK);
    }
  }
}

TEST_F(DiskRecordTest, Slices) {
  LoadServer();
  struct Case {
    const char* name;
    std::uint32_t offset, length, status;
    std::size_t writtenFrom, writtenTo;
  };
  const Case cases[] = {
      {"size alone", 1, 4, TLXSCAN_QUERY_OK, 1, 5},
      {"status, then too little for the size", 0, 3, TLXSCAN_QUERY_BAD_REQUEST, 0, 1},
      {"fixed bytes", 73, 4, TLXSCAN_QUERY_OK, 73, 77},
      {"drive letters", 77, 4, TLXSCAN_QUERY_OK, 77, 81},
      {"inside the size", 2, 4, TLXSCAN_QUERY_BAD_REQUEST, 0, 0},
      {"past the record", 77, 8, TLXSCAN_QUERY_BAD_REQUEST, 77, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Slice s = QueryDisk(0, 0, 0, 0, c.offset, c.length);
    EXPECT_EQ(s.status, c.status);
    EXPECT_TRUE(s.Untouched(0, c.writtenFrom));
    EXPECT_TRUE(s.Untouched(c.writtenTo, TLXSCAN_DISK_RECORD_SIZE));
    if (c.writtenTo > c.writtenFrom) {
      EXPECT_FALSE(s.Untouched(c.writtenFrom, c.writtenFrom + 1));
    }
  }
  EXPECT_EQ(QueryDisk(0, 0, 0, 0, 0, 3).U8(0), 2);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0, 73, 4).Bytes(73, 4), (std::vector<std::uint8_t>{0, 0, 1, 1}));
}

TEST_F(DiskRecordTest, SizeAloneReadsNoStatusAndBroadcastsNothing) {
  sim::SimMachine& machine = LoadServer();
  QueryDisk(0, 0, 0, 0, 69, 4);  // builds the tree
  machine.ClearLog();
  machine.AdvanceClock(60);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0, 1, 4).U32(1), 49u);
  EXPECT_EQ(CountCommands(machine, kLogSense), 0u);
  EXPECT_TRUE(machine.Posted().empty());
}

TEST_F(DiskRecordTest, DiskAndUnitKeepTheirOwnLastReport) {
  sim::SimMachine& machine = LoadServer();
  QueryDisk(0, 0, 0, 0, 0, 1);
  QueryDisk(0, 0, 0, 0, 0, 1);
  EXPECT_EQ(machine.Posted().size(), 1u) << "status 2 once through the disk";
  QueryLun(0, 0, 0, 0, 1, 1);
  QueryLun(0, 0, 0, 0, 1, 1);
  EXPECT_EQ(machine.Posted().size(), 2u) << "and once more through the unit";

  // The raw code 8 is a change for the disk (from 2) and for the unit's
  // Condition 3 (from 2).
  machine.Edit(
      [](sim::Machine& m) { m.ports[0].units[0].logPage2F = sim::MakeLogPage2F(0x5D, 0); });
  machine.AdvanceClock(30);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0, 0, 1).U8(0), 8);
  EXPECT_EQ(QueryLun(0, 0, 0, 0, 1, 1).U8(1), 3);
  EXPECT_EQ(machine.Posted().size(), 4u);
}

}  // namespace
}  // namespace tlx::test
