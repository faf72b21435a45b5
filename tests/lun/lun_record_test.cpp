// GetScsiLunEx: the LunRecord field by field, its slices, and the broadcast
// that only LunCondition makes.
#include <gtest/gtest.h>

#include <vector>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

// Queries units of a simulated server and compares the returned records with the INQUIRY,
// serial-number and sense data the simulation was given. A test loads a machine, through
// LoadServer or with a port of its own, and then reads through QueryLun; the Slice it gets is
// indexed by offsets in the whole record even when only a part was asked for. Reading the
// Condition at offset 1 can post a message, so the broadcast checks depend on which bytes were
// queried since the load.
class LunRecordTest : public LibraryTest {
 protected:
  // Port 0: a predicting disk at target 0 (vendor with blanks, wide bus), a
  // removable CD-ROM at target 4, a tape at target 5 LUN 1, and a disk
  // without failure prediction at target 6.
  sim::SimMachine& LoadServer(std::uint8_t asc = 0x5D, std::uint8_t ascq = 0x10) {
    sim::Unit disk = PredictingDisk(0, "  SN-0001 \n", asc, ascq);
    // This replaces the whole INQUIRY reply, so byte 7 has to be given here too: 0x20 is bit 5,
    // which makes this disk's bus width 3.
    disk.inquiry = sim::MakeInquiry(0, "ACME", "FASTDISK 9000", "0042", false, 0x20);
    sim::Unit cdrom = PlainUnit(4, 5, "CDROM", true);
    // 0x10 has neither bit 5 nor bit 6 set, so the CD-ROM reports bus width 2 where the tape and
    // the quiet disk report 3.
    cdrom.inquiry[7] = 0x10;
    cdrom.serialNumberPage = sim::MakeSerialNumberPage("CD-0004", 5);
    sim::Unit tape = PlainUnit(5, 1, "TAPE");
    tape.lun = 1;
    sim::Unit quiet = PlainUnit(6, 0, "QUIET");
    sim::Machine m;
    AddPortWithDrives(m, 0, ScsiPort({disk, cdrom, tape, quiet}));
    return Load(m);
  }
};

TEST_F(LunRecordTest, WholeRecordOfAPredictingDisk) {
  sim::SimMachine& machine = LoadServer();
  const Slice s = QueryLun(0, 0, 0, 0);
  ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(s.U8(0), 8) << "failure predicted";
  EXPECT_EQ(s.U8(1), 3);
  EXPECT_EQ(s.U8(2), 0);
  // The raw bytes are compared so that the tail is checked as well: the product id is 16
  // characters, padded with blanks, and the other 25 bytes of the field must be zero.
  EXPECT_EQ(s.Bytes(3, 41), ([] {
              std::vector<std::uint8_t> field(41, 0);
              const std::string text = "FASTDISK 9000   ";
              std::copy(text.begin(), text.end(), field.begin());
              return field;
            }()));
  EXPECT_EQ(s.Text(44, 5), "0042");
  EXPECT_EQ(s.U8(48), 0);
  EXPECT_EQ(s.Text(49, 9), "ACME    ") << "vendor ids keep their blanks";
  EXPECT_EQ(s.Text(58, 21), "SN-0001") << "the serial number is trimmed";
  for (int word = 0; word < 7; ++word) EXPECT_EQ(s.U32(79 + 4 * word), 0xFFFFFFFFu);
  EXPECT_EQ(s.U32(107), 3u) << "byte 7 announces 16-bit transfers";
  EXPECT_EQ(s.U32(111), 1u);
  EXPECT_EQ(s.U16(115), 0x5D10);
  EXPECT_EQ(s.U32(117), 0u);
  EXPECT_EQ(machine.Posted().size(), 1u);
}

TEST_F(LunRecordTest, OtherUnitsOfThePort) {
  LoadServer();
  struct Case {
    const char* name;
    std::uint8_t target, lun, status, condition, type;
    std::string product;
    std::string serial;
    std::uint32_t busWidth, removable;
  };
  const Case cases[] = {
      {"CD-ROM", 4, 0, 1, 1, 5, "CDROM", "CD-0004", 2, 1},
      {"tape", 5, 1, 1, 1, 1, "TAPE", "", 3, 0},
      {"disk without failure prediction", 6, 0, 1, 1, 0, "QUIET", "", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Slice s = QueryLun(0, 0, c.target, c.lun);
    ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(s.U8(0), c.status);
    EXPECT_EQ(s.U8(1), c.condition);
    EXPECT_EQ(s.U8(2), c.type);
    EXPECT_EQ(s.Text(3, 41), c.product + std::string(16 - c.product.size(), ' '));
    // Units opened through the port device are asked at their own address,
    // not at the disk's.
    EXPECT_EQ(s.Text(58, 21), c.serial);
    EXPECT_EQ(s.U32(107), c.busWidth);
    EXPECT_EQ(s.U32(111), 0u);
    EXPECT_EQ(s.U16(115), 0u);
    EXPECT_EQ(s.U32(117), c.removable);
  }
  EXPECT_EQ(QueryLun(0, 0, 5, 0).status, TLXSCAN_QUERY_NOT_FOUND) << "target 5 has only LUN 1";
}

// LunBusWidth is 3 when INQUIRY byte 7 announces 32-bit (bit 6) or 16-bit
// (bit 5) wide transfers, either alone, and 2 otherwise.
TEST_F(LunRecordTest, BusWidthFromEitherWideTransferBit) {
  struct Case {
    std::uint8_t byte7;
    std::uint32_t busWidth;
  };
  // 0x9F sets every bit except 5 and 6 and still gives 2, while 0x42 and 0x52 show that other bits
  // beside bit 6 change nothing.
  const Case cases[] = {
      {0x40, 3}, {0x42, 3}, {0x52, 3}, {0x20, 3}, {0x60, 3},
      {0xFF, 3}, {0x00, 2}, {0x10, 2}, {0x9F, 2},
  };
  std::vector<sim::Unit> units;
  for (const Case& c : cases) {
    // The number of units so far becomes the target, so case i sits at target i; the query loop
    // below relies on this to find its expected value.
    sim::Unit unit = PlainUnit(static_cast<std::uint8_t>(units.size()), 3, "PROCESSOR");
    unit.inquiry[7] = c.byte7;
    units.push_back(unit);
  }
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort(units));
  Load(m);
  for (std::size_t target = 0; target < units.size(); ++target) {
    SCOPED_TRACE(::testing::Message() << "byte 7 0x" << std::hex << int(cases[target].byte7));
    const Slice s = QueryLun(0, 0, static_cast<std::uint8_t>(target), 0,
                             TLXSCAN_LUN_BUS_WIDTH_OFFSET, TLXSCAN_LUN_BUS_WIDTH_WIDTH);
    ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(s.U32(TLXSCAN_LUN_BUS_WIDTH_OFFSET), cases[target].busWidth);
  }
}

TEST_F(LunRecordTest, Slices) {
  LoadServer();
  struct Case {
    std::uint32_t offset, length, status;
    std::size_t writtenFrom, writtenTo;  // the bytes written, [from, to)
  };
  // A slice has to start and end on field boundaries. 3+40 cuts the 41-byte product field short
  // and 120+1 starts inside the last field, so neither writes anything. 107+20 runs to 127, past
  // the record's end at 121: the fields from 107 to 120 are written before the request is refused,
  // so a bad request can still leave data behind. A length of 0 succeeds and writes nothing.
  const Case cases[] = {
      {3, 41, TLXSCAN_QUERY_OK, 3, 44},
      {3, 40, TLXSCAN_QUERY_BAD_REQUEST, 0, 0},
      {115, 6, TLXSCAN_QUERY_OK, 115, 121},
      {120, 1, TLXSCAN_QUERY_BAD_REQUEST, 0, 0},
      {107, 20, TLXSCAN_QUERY_BAD_REQUEST, 107, 121},
      {58, 0, TLXSCAN_QUERY_OK, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    const Slice s = QueryLun(0, 0, 0, 0, c.offset, c.length);
    EXPECT_EQ(s.status, c.status);
    EXPECT_TRUE(s.Untouched(0, c.writtenFrom));
    EXPECT_TRUE(s.Untouched(c.writtenTo, TLXSCAN_LUN_RECORD_SIZE));
    if (c.writtenTo > c.writtenFrom) {
      EXPECT_FALSE(s.Untouched(c.writtenFrom, c.writtenFrom + 1));
    }
  }
}

TEST_F(LunRecordTest, UnitStatusAloneNeverBroadcasts) {
  sim::SimMachine& machine = LoadServer();
  // Status 8 corresponds to Condition 3, so a message would be due if the Condition were read;
  // this one-byte slice ends just before it.
  const Slice s = QueryLun(0, 0, 0, 0, 0, 1);
  EXPECT_EQ(s.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(s.U8(0), 8);
  EXPECT_TRUE(s.Untouched(1, TLXSCAN_LUN_RECORD_SIZE));
  EXPECT_TRUE(machine.Posted().empty());
}

TEST_F(LunRecordTest, ConditionBroadcastsItsFirstChangeFromOne) {
  struct Case {
    const char* name;
    std::uint8_t target;
    std::uint8_t asc;
    std::size_t posts;
  };
  const Case cases[] = {
      {"no exception: Condition 2", 0, 0x00, 1},
      {"exception: Condition 3", 0, 0x5D, 1},
      {"no failure prediction: Condition 1", 6, 0x00, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case loads afresh so that the Condition starts from 1 again. The sense code goes to the
    // disk at target 0 only and has no bearing on the case that queries target 6.
    sim::SimMachine& machine = LoadServer(c.asc, 0);
    // Offset 1 with length 1 reads the Condition alone. The first query may move it from 1 to 2 or
    // 3 and post; the two repeats find it unchanged and must add no message.
    for (int query = 0; query < 3; ++query) QueryLun(0, 0, c.target, 0, 1, 1);
    const std::vector<sim::PostedMessage> posted = machine.Posted();
    ASSERT_EQ(posted.size(), c.posts);
    for (const sim::PostedMessage& p : posted) {
      EXPECT_EQ(p.window, 0xFFFFu);
      EXPECT_EQ(p.message, machine.Snapshot().messageId);
      EXPECT_EQ(p.wParam, 4u);
      EXPECT_EQ(p.lParam, 0);
    }
  }
}

}  // namespace
}  // namespace tlx::test
