// Logical units on Windows 95/98/Me: the identity read through ASPI, the IDE
// rule, and the informational exceptions poll with the ASPI rules for the
// log page.
#include <gtest/gtest.h>

#include "platform/win_types.h"
#include "support/aspi_machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kModeSense6 = 0x1A;
constexpr std::uint8_t kLogSense = 0x4D;
constexpr std::int64_t kPastStatusLife = 31;

// INQUIRY requests with EVPD set.
std::size_t SerialNumberRequests(const sim::SimMachine& machine) {
  std::size_t count = 0;
  for (const sim::Request& request : machine.Log()) {
    if (request.api == "SendASPI32Command" && request.cdb.size() >= 2 &&
        request.cdb[0] == kInquiry && (request.cdb[1] & 1) != 0) {
      ++count;
    }
  }
  return count;
}

sim::Bytes LogPage(std::uint8_t asc, std::uint8_t pageLength = 8) {
  return sim::MakeLogPage2F(asc, 0, pageLength);
}

class AspiLunTest : public LibraryTest {
 protected:
  sim::SimMachine& LoadDisk(sim::AspiTarget disk) { return Load(OneAdapter({{{0, 0}, disk}})); }
  // Lets the status cache expire and reads the unit status.
  std::uint8_t StatusAfterExpiry() {
    Sim().AdvanceClock(kPastStatusLife);
    return QueryLun(0, 0, 0, 0).U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET);
  }
  void SetLogPage(std::optional<sim::Bytes> page) {
    Sim().Edit([&](sim::Machine& m) { m.aspi.adapters[0].targets[{0, 0}].unit.logPage2F = page; });
  }
};

TEST_F(AspiLunTest, IdentityAsTheUnitReportsIt) {
  sim::AspiTarget disk = AspiDisk("  ZX18A0071234  ");
  disk.unit.inquiry = sim::MakeInquiry(0, "ZELDRIX", "ZX-18LVD", "0412", true, 0x62);
  sim::SimMachine& sim = LoadDisk(disk);
  const Slice lun = QueryLun(0, 0, 0, 0);
  ASSERT_EQ(lun.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), 0);
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_VENDOR_ID_OFFSET, 9), "ZELDRIX ");  // not trimmed
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, 41), "ZX-18LVD        ");
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_REVISION_OFFSET, 5), "0412");
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, 21), "  ZX18A0071234  ");
  EXPECT_EQ(lun.U32(TLXSCAN_LUN_BUS_WIDTH_OFFSET), 1u);  // whatever INQUIRY byte 7 says
  EXPECT_EQ(lun.U32(TLXSCAN_LUN_REMOVABLE_OFFSET), 1u);
  EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 1u);
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 2);
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_CONDITION_OFFSET), 2);
  for (int word = 0; word < 7; ++word) {
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_FIXED_WORD1_OFFSET + 4 * word), 0xFFFFFFFFu);
  }
  // The CDBs carry the LUN and the ASPI allocation lengths.
  bool sawModeSense = false;
  for (const sim::Request& request : sim.Log()) {
    if (request.cdb.empty() || request.cdb[0] != kModeSense6) continue;
    sawModeSense = true;
    EXPECT_EQ(request.cdb[4], 16);
  }
  EXPECT_TRUE(sawModeSense);
}

// A unit at LUN 1 is named in CDB byte 1 (bits 5-7) of the INQUIRY, the
// serial number INQUIRY and READ CAPACITY; MODE SENSE and LOG SENSE leave
// byte 1 at 0.
TEST_F(AspiLunTest, TheLunGoesIntoCdbByteOneOfInquiryAndReadCapacityOnly) {
  constexpr std::uint8_t kReadCapacity10 = 0x25;
  sim::SimMachine& sim = Load(OneAdapter({{{0, 0}, AspiDisk("LUN0")}, {{0, 1}, AspiDisk("LUN1")}}));
  ASSERT_EQ(QueryLun(0, 0, 0, 1).status, TLXSCAN_QUERY_OK);
  ASSERT_EQ(QueryDisk(0, 0, 0, 1).status, TLXSCAN_QUERY_OK);
  struct Case {
    const char* what;
    std::uint8_t opcode;
    std::uint8_t byte1;
  };
  const Case cases[] = {{"INQUIRY", kInquiry, 0x20},
                        {"serial number INQUIRY", kInquiry, 0x21},
                        {"READ CAPACITY", kReadCapacity10, 0x20},
                        {"MODE SENSE", kModeSense6, 0x00},
                        {"LOG SENSE", kLogSense, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t sent = 0;
    for (const sim::Request& request : sim.Log()) {
      if (request.api != "SendASPI32Command" || request.lun != 1 || request.cdb.size() < 2 ||
          request.cdb[0] != c.opcode || (request.cdb[1] & 1) != (c.byte1 & 1)) {
        continue;
      }
      ++sent;
      EXPECT_EQ(request.cdb[1], c.byte1);
    }
    EXPECT_GE(sent, 1u);
  }
}

TEST_F(AspiLunTest, AnInquiryThatDoesNotCompleteLeavesAPresentUnitWithoutADisk) {
  sim::AspiTarget disk = AspiDisk("SN");
  disk.unit.checkConditionOpcodes = {kInquiry};
  sim::SimMachine& sim = LoadDisk(disk);
  const Slice lun = QueryLun(0, 0, 0, 0);
  ASSERT_EQ(lun.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), 0x7F);
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_VENDOR_ID_OFFSET, 9), "");
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, 21), "");
  EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 0u);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(AspiCommands(sim, kModeSense6), 0u);
}

TEST_F(AspiLunTest, AnIdeUnitIsNotAskedForSerialNumberModeOrLogPages) {
  sim::Machine machine = Windows98({AspiAdapter(std::string("ESDI_506\0", 9))});
  machine.aspi.adapters[0].targets[{0, 0}] = AspiDisk("WD-1234");
  sim::SimMachine& sim = Load(machine);
  // A lone channel is the secondary: IDE key 1, or key 0 of every controller.
  const Slice lun = QueryLun(0, 0, 0, 0, 0, TLXSCAN_LUN_RECORD_SIZE, 2);
  ASSERT_EQ(lun.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_VENDOR_ID_OFFSET, 9), "ZELDRIX ");
  EXPECT_EQ(lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, 21), "");
  EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 0u);
  StatusAfterExpiry();
  EXPECT_EQ(SerialNumberRequests(sim), 0u);
  EXPECT_EQ(AspiCommands(sim, kModeSense6), 0u);
  EXPECT_EQ(AspiCommands(sim, kLogSense), 0u);
}

TEST_F(AspiLunTest, TheSerialNumberIsTakenFromWithinItsBuffer) {
  sim::AspiTarget disk = AspiDisk("");
  // The page announces 255 bytes; 60 come back, of which 40 fit the buffer.
  sim::Bytes page = sim::MakeSerialNumberPage(std::string(60, 'S'));
  page[3] = 255;
  disk.unit.serialNumberPage = page;
  sim::SimMachine& sim = LoadDisk(disk);
  EXPECT_EQ(QueryLun(0, 0, 0, 0).Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, 21), std::string(21, 'S'));
  for (const sim::Request& request : sim.Log()) {
    if (request.cdb.size() >= 5 && request.cdb[0] == kInquiry && (request.cdb[1] & 1) != 0) {
      EXPECT_EQ(request.cdb[4], 44);
    }
  }
}

TEST_F(AspiLunTest, LogPageRules) {
  struct Case {
    const char* what;
    sim::Bytes page;
    std::uint8_t status;
    std::uint16_t senseCode;
  };
  sim::Bytes longPage = LogPage(0x5D, 0);
  longPage[2] = 1;  // 256 bytes long: the parameter is there
  longPage.resize(12);
  longPage[8] = 0x5D;
  sim::Bytes otherPageCode = LogPage(0x5D);
  otherPageCode[0] = 0xAF;
  const Case cases[] = {
      {"no exception", LogPage(0), 2, 0},
      {"failure prediction threshold", LogPage(0x5D), 8, 0x5D00},
      {"page length in bytes 2 and 3", longPage, 8, 0x5D00},
      {"byte 0 not exactly 0x2F", otherPageCode, 1, 0},
      {"short page", LogPage(0x5D, 4), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::AspiTarget disk = AspiDisk("SN");
    disk.unit.logPage2F = c.page;
    LoadDisk(disk);
    const Slice lun = QueryLun(0, 0, 0, 0);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), c.status);
    EXPECT_EQ(lun.U16(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET), c.senseCode);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 1u);
  }
}

// The control page follows as many block descriptor bytes as the mode header
// gives, within the 16 bytes the MODE SENSE asks for.
TEST_F(AspiLunTest, ControlPageAfterTheBlockDescriptors) {
  struct Case {
    std::uint8_t blockDescriptorLength;
    std::uint32_t supported;
  };
  const Case cases[] = {{0, 1}, {8, 1}, {16, 0}, {200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "block descriptor length " << int(c.blockDescriptorLength));
    sim::AspiTarget disk = AspiDisk("SN");
    disk.unit.modePage1C = sim::MakeModePage1C(0x1C, c.blockDescriptorLength);
    disk.unit.logPage2F = LogPage(0x5D);
    sim::SimMachine& sim = LoadDisk(disk);
    const Slice lun = QueryLun(0, 0, 0, 0);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), c.supported);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), c.supported ? 8 : 1);
    EXPECT_EQ(AspiCommands(sim, kModeSense6), 1u);
    EXPECT_EQ(AspiCommands(sim, kLogSense), c.supported ? 2u : 0u) << "the build's and the query's";
  }
}

// Only direct-access units are asked for the control page, although tapes,
// CD-ROMs and optical units may answer it (as some targets do).
TEST_F(AspiLunTest, OnlyDirectAccessUnitsAreAskedForTheControlPage) {
  // Tapes, CD-ROMs and optical units that would answer page 1Ch and report an
  // exception are sent neither MODE SENSE nor LOG SENSE; the disk beside them is.
  std::vector<std::pair<std::pair<std::uint8_t, std::uint8_t>, sim::AspiTarget>> units;
  for (const std::uint8_t type : {0, 1, 5, 7}) {
    sim::AspiTarget target = AspiUnit(type);
    target.unit.modePage1C = sim::MakeModePage1C();
    target.unit.logPage2F = LogPage(0x5D);
    units.push_back({{type, 0}, target});
  }
  sim::SimMachine& sim = Load(OneAdapter(units));
  for (const std::uint8_t type : {1, 5, 7}) {
    SCOPED_TRACE(::testing::Message() << "device type " << int(type));
    const Slice lun = QueryLun(0, 0, type, 0);
    ASSERT_EQ(lun.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), type);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 0u);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 1);
  }
  EXPECT_EQ(QueryLun(0, 0, 0, 0).U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 1u);
  EXPECT_EQ(AspiCommands(sim, kModeSense6), 1u);
  for (const sim::Request& request : sim.Log()) {
    if (!request.cdb.empty() && (request.cdb[0] == kModeSense6 || request.cdb[0] == kLogSense)) {
      EXPECT_EQ(request.targetId, 0);
    }
  }
}

TEST_F(AspiLunTest, LaterPollsFollowThePage) {
  sim::AspiTarget disk = AspiDisk("SN");
  disk.unit.logPage2F = LogPage(0x5D);
  sim::SimMachine& sim = LoadDisk(disk);
  EXPECT_EQ(QueryLun(0, 0, 0, 0).U8(TLXSCAN_LUN_CONDITION_OFFSET), 3);

  // A page of another code changes nothing.
  sim::Bytes otherPageCode = LogPage(0);
  otherPageCode[0] = 0xAF;
  SetLogPage(otherPageCode);
  EXPECT_EQ(StatusAfterExpiry(), 8);

  // The unit stops answering: the last report stands, and every fetch polls again.
  SetLogPage(std::nullopt);
  const std::size_t before = AspiCommands(sim, kLogSense);
  EXPECT_EQ(StatusAfterExpiry(), 8);
  EXPECT_EQ(StatusAfterExpiry(), 8);
  EXPECT_EQ(AspiCommands(sim, kLogSense), before + 2);
  EXPECT_EQ(QueryLun(0, 0, 0, 0).U16(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET), 0x5D00);

  // A page of length 4 after one of length 8: no report.
  SetLogPage(LogPage(0x5D, 4));
  EXPECT_EQ(StatusAfterExpiry(), 1);
  EXPECT_EQ(QueryLun(0, 0, 0, 0).U16(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET), 0);
}

}  // namespace
}  // namespace tlx::test
