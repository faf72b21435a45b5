// The unit model: what each CDB returns, and how much of it moves.
#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace tlx::sim {
namespace {

using namespace testing;

// Checks how a simulated unit answers SCSI commands and how many bytes it moves. The first test
// puts a fully equipped disk and a unit with nothing but inquiry data on one port, then sends a
// table of CDBs to them through the port handle. Refusals come back as CHECK CONDITION with a
// sense code, not as a failed call. The second test checks the byte layout of the helper functions
// that build such replies.
TEST(ScsiTarget, AnswersEachCommandFromTheUnitsData) {
  Machine machine;
  Port port;
  Unit disk = MakeDisk(0, "VEND", "PRODUCT", "SERIAL42");
  // Makes the disk refuse READ CAPACITY by operation code, whatever data it holds.
  disk.checkConditionOpcodes = {0x25};
  Unit bare;
  bare.targetId = 1;
  bare.inquiry = MakeInquiry(0, "BARE", "UNIT", "1");
  port.units = {disk, bare};
  machine.AddPort(0, port);
  SimMachine sim(machine);
  const win::Handle handle = Open(sim, "\\\\.\\scsi0:");

  struct Case {
    const char* name;
    std::uint8_t target;
    Bytes cdb;
    // The room the caller offers, independent of the allocation length in the CDB. The smallest of
    // the two and the data available decides what moves: allocation 5 with room for 36 moves 5,
    // allocation 36 with room for 8 moves 8, and allocation 256 with room for 300 moves the 36
    // bytes there are.
    std::uint32_t transferLength;
    std::uint8_t status;
    std::uint32_t moved;
    std::uint8_t asc;  // when status is CHECK CONDITION
  };
  const Case cases[] = {
      {"TEST UNIT READY", 0, {0x00, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
      {"INQUIRY", 0, Inquiry(36), 36, 0, 36, 0},
      {"INQUIRY, allocation shorter", 0, Inquiry(5), 36, 0, 5, 0},
      {"INQUIRY, transfer shorter", 0, Inquiry(36), 8, 0, 8, 0},
      {"INQUIRY, allocation in bytes 3 and 4", 0, Inquiry(0x100), 300, 0, 36, 0},
      {"INQUIRY page 0x80", 0, {0x12, 0x01, 0x80, 0x00, 0x80, 0x00}, 128, 0, 12, 0},
      {"INQUIRY page 0x80 absent", 1, {0x12, 0x01, 0x80, 0x00, 0x80, 0x00}, 128, 2, 0, 0x24},
      {"INQUIRY page 0x83", 0, {0x12, 0x01, 0x83, 0x00, 0x80, 0x00}, 128, 2, 0, 0x24},
      {"MODE SENSE page 0x1C", 0, {0x1A, 0x00, 0x1C, 0x00, 0x18, 0x00}, 24, 0, 24, 0},
      {"MODE SENSE page 0x1C, allocation 16",
       0,
       {0x1A, 0x00, 0x1C, 0x00, 0x10, 0x00},
       24,
       0,
       16,
       0},
      {"MODE SENSE page 0x08", 0, {0x1A, 0x00, 0x08, 0x00, 0x18, 0x00}, 24, 2, 0, 0x24},
      {"MODE SENSE absent", 1, {0x1A, 0x00, 0x1C, 0x00, 0x18, 0x00}, 24, 2, 0, 0x24},
      {"LOG SENSE page 0x2F", 0, {0x4D, 0, 0x6F, 0, 0, 0, 0, 0x00, 0x0A, 0}, 10, 0, 10, 0},
      {"LOG SENSE, big-endian allocation",
       0,
       {0x4D, 0, 0x6F, 0, 0, 0, 0, 0x01, 0x00, 0},
       300,
       0,
       12,
       0},
      {"READ CAPACITY refused by the unit", 0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 2, 0, 0x20},
      {"READ CAPACITY absent", 1, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 2, 0, 0x20},
      {"unknown operation code", 0, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, 2, 0, 0x20},
      {"CDB shorter than its group", 0, {0x4D, 0, 0x6F, 0, 0, 0}, 10, 2, 0, 0x24},
  };
  // The allocation 0x01, 0x00 must be read as 256 and moves the whole 12-byte log page; read the
  // other way round it would be 1. The 6-byte LOG SENSE fails because its operation code belongs
  // to a group of 10-byte commands.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PassThroughReply reply =
        SendDirect(sim, handle, {0, c.target, 0}, c.cdb, c.transferLength);
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.scsiStatus, c.status);
    EXPECT_EQ(reply.transferred, c.moved);
    if (c.status == 2) {
      EXPECT_EQ(reply.sense[12], c.asc);
    }
  }

  const PassThroughReply serial =
      SendDirect(sim, handle, {}, {0x12, 0x01, 0x80, 0x00, 0x80, 0x00}, 128);
  // Byte 3 of the page gives the length of the serial number, which starts after the 4-byte
  // header. Eight characters make the 12 bytes moved in the table.
  EXPECT_EQ(ByteReader(serial.data.data(), serial.data.size()).Text(4, serial.data[3]), "SERIAL42");
}

TEST(ScsiTarget, HelpersBuildTheRepliesUnitsGive) {
  const Bytes inquiry = MakeInquiry(5, "V", "P", "R", true, 0x20);
  ASSERT_EQ(inquiry.size(), 36u);
  const ByteReader reader(inquiry.data(), inquiry.size());
  EXPECT_EQ(reader.U8(0), 5);
  EXPECT_EQ(reader.U8(1), 0x80);
  EXPECT_EQ(reader.U8(7), 0x20);
  // Vendor, product and revision are padded with spaces to 8, 16 and 4 characters, 28 in all.
  EXPECT_EQ(reader.Text(8, 28), "V       P               R   ");

  const Bytes page = MakeModePage1C(0x9C);
  EXPECT_EQ(page.size(), 24u);
  EXPECT_EQ(page[12], 0x9C);

  const Bytes log = MakeLogPage2F(0x5D, 0x02);
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(log[0], 0x2F);
  // The page length leaves out the 4-byte header: 12 - 4 = 8.
  EXPECT_EQ(log[3], 8);
  EXPECT_EQ(log[8], 0x5D);
  EXPECT_EQ(log[9], 0x02);
  EXPECT_EQ(MakeLogPage2F(0, 0, 4).size(), 8u);

  // Both numbers are big-endian: the last block address first, then the block size, where 512 is
  // 0x0200.
  EXPECT_EQ(MakeReadCapacity(0x003FFFFF, 512), (Bytes{0x00, 0x3F, 0xFF, 0xFF, 0, 0, 2, 0}));
  EXPECT_EQ(MakeSerialNumberPage("AB", 0), (Bytes{0, 0x80, 0, 2, 'A', 'B'}));
}

}  // namespace
}  // namespace tlx::sim
