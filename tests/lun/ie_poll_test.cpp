// Informational exceptions: what the MODE SENSE of the control page decides
// and what each LOG SENSE answer turns into.
#include <gtest/gtest.h>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

class IePollTest : public LibraryTest {
 protected:
  Slice LoadAndQuery(sim::Unit disk) {
    sim::Machine m;
    AddPortWithDrives(m, 0, ScsiPort({std::move(disk)}));
    Load(m);
    return QueryLun(0, 0, 0, 0);
  }
};

TEST_F(IePollTest, LogPageAnswers) {
  struct Case {
    const char* name;
    sim::Bytes log;
    std::uint8_t status, condition;
    std::uint16_t senseCode;
  };
  const Case cases[] = {
      {"threshold exceeded", sim::MakeLogPage2F(0x5D, 0x10), 8, 3, 0x5D10},
      {"any other sense code", sim::MakeLogPage2F(0x0B, 0x01), 8, 3, 0x0B01},
      {"no sense", sim::MakeLogPage2F(0x00, 0x00), 2, 2, 0x0000},
      {"sense code 1", sim::MakeLogPage2F(0x01, 0x07), 2, 2, 0x0107},
      {"page length 4", sim::MakeLogPage2F(0x5D, 0x10, 4), 2, 2, 0x0000},
      {"page length 6", sim::MakeLogPage2F(0x5D, 0x10, 6), 8, 3, 0x5D10},
      // The length byte decides, whatever follows it.
      {"page length 4 with a parameter after it",
       sim::Bytes{0x2F, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03, 0x04, 0x5D, 0x10}, 2, 2, 0},
      {"page length 5 with a parameter after it",
       sim::Bytes{0x2F, 0x00, 0x00, 0x05, 0x00, 0x00, 0x03, 0x04, 0x5D, 0x10}, 2, 2, 0},
      {"page length 0104h: only byte 3 counts",
       sim::Bytes{0x2F, 0x00, 0x01, 0x04, 0x00, 0x00, 0x03, 0x04, 0x5D, 0x10}, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Unit disk = PredictingDisk(0, "SN");
    disk.logPage2F = c.log;
    const Slice s = LoadAndQuery(disk);
    EXPECT_EQ(s.U8(0), c.status);
    EXPECT_EQ(s.U8(1), c.condition);
    EXPECT_EQ(s.U32(111), 1u);
    EXPECT_EQ(s.U16(115), c.senseCode);
    const std::vector<sim::Request> polls = Commands(Sim(), kLogSense, DriveName(0));
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls[0].cdb, (sim::Bytes{0x4D, 0x00, 0x6F, 0, 0, 0, 0, 0, 0x0A, 0x00}));
    EXPECT_EQ(polls[0].code, 0x4D014u);
  }
}

// A reply that stops before the parameter's sense code leaves those bytes as
// the library cleared them, not as an earlier poll left its buffer.
TEST_F(IePollTest, ShortReplyAfterAPredictionReadsClearedBytes) {
  ASSERT_EQ(LoadAndQuery(PredictingDisk(0, "SN", 0x5D, 0x10)).U8(0), 8);
  Sim().Edit([](sim::Machine& m) {
    m.ports[0].units[0].logPage2F =
        sim::Bytes{0x2F, 0x00, 0x00, 0x08, 0x00, 0x00, 0x03, 0x04};  // 8 of 12 bytes
  });
  Sim().AdvanceClock(30);
  const Slice s = QueryLun(0, 0, 0, 0);
  EXPECT_EQ(s.U8(0), 2);
  EXPECT_EQ(s.U8(1), 2);
  EXPECT_EQ(s.U32(111), 1u);
  EXPECT_EQ(s.U16(115), 0u);
}

TEST_F(IePollTest, ControlPageDecidesSupport) {
  struct Case {
    const char* name;
    std::optional<sim::Bytes> mode;
    std::uint32_t supported;
  };
  const Case cases[] = {
      {"page code 0x1C", sim::MakeModePage1C(0x1C), 1},
      {"page code with the PS bit", sim::MakeModePage1C(0x9C), 1},
      {"another page", sim::MakeModePage1C(0x1D), 0},
      {"MODE SENSE rejected", std::nullopt, 0},
      // The page follows as many block descriptor bytes as header byte 3 gives.
      {"no block descriptor", sim::MakeModePage1C(0x1C, 0), 1},
      {"two block descriptors: the page at byte 20", sim::MakeModePage1C(0x1C, 16), 1},
      {"descriptors past the 24 bytes returned", sim::MakeModePage1C(0x1C, 200), 0},
      {"descriptors past a short reply", sim::Bytes{11, 0, 0, 8, 0, 0, 0, 0, 0, 0, 2, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Unit disk = PredictingDisk(0, "SN", 0x5D, 0);
    disk.modePage1C = c.mode;
    const Slice s = LoadAndQuery(disk);
    EXPECT_EQ(s.U32(111), c.supported);
    EXPECT_EQ(s.U8(0), c.supported ? 8 : 1);
    EXPECT_EQ(CountCommands(Sim(), kLogSense), c.supported ? 2u : 0u);
    const std::vector<sim::Request> modeSense = Commands(Sim(), kModeSense6, DriveName(0));
    ASSERT_EQ(modeSense.size(), 1u);
    EXPECT_EQ(modeSense[0].cdb, (sim::Bytes{0x1A, 0x00, 0x1C, 0x00, 0x18, 0x00}));
  }
}

// Only direct-access units are asked for the control page, although tapes,
// CD-ROMs and optical units may answer it (as some targets do) and report a
// failure through the log page.
TEST_F(IePollTest, OnlyDirectAccessUnitsAreAskedForTheControlPage) {
  std::vector<sim::Unit> units = {PredictingDisk(0, "SN", 0x5D, 0)};
  for (const std::uint8_t type : {1, 5, 7}) {
    sim::Unit unit = PlainUnit(type, type);
    unit.modePage1C = sim::MakeModePage1C();
    unit.logPage2F = sim::MakeLogPage2F(0x5D, 0);
    units.push_back(unit);
  }
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort(units));
  Load(m);
  EXPECT_EQ(QueryLun(0, 0, 0, 0).U32(111), 1u);
  for (const std::uint8_t type : {1, 5, 7}) {
    SCOPED_TRACE(::testing::Message() << "device type " << int(type));
    const Slice s = QueryLun(0, 0, type, 0);
    ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(s.U32(111), 0u);
    EXPECT_EQ(s.U8(0), 1);
    EXPECT_EQ(s.U8(1), 1);
  }
  const std::vector<sim::Request> modeSense = Commands(Sim(), kModeSense6);
  ASSERT_EQ(modeSense.size(), 1u);
  EXPECT_EQ(modeSense[0].target, DriveName(0));
  EXPECT_EQ(CountCommands(Sim(), kLogSense), CountCommands(Sim(), kLogSense, DriveName(0)));
}

// A LOG SENSE that the unit rejects and one whose request itself fails both
// end the polling for good.
TEST_F(IePollTest, RejectedOrFailedPollKeepsTheLastCodeAndStopsPolling) {
  struct Case {
    const char* name;
    void (*fail)(sim::Machine&);
  };
  const Case cases[] = {
      {"CHECK CONDITION", [](sim::Machine& m) { m.ports[0].units[0].logPage2F.reset(); }},
      {"the request fails",
       [](sim::Machine& m) {
         sim::Fault fault = FailRequests("DeviceIoControl", DriveName(0), 0x4D014);
         fault.opcode = kLogSense;
         fault.error = 1117;  // ERROR_IO_DEVICE
         m.faults.push_back(fault);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Slice first = LoadAndQuery(PredictingDisk(0, "SN", 0x5D, 0x02));
    ASSERT_EQ(first.U8(0), 8);
    Sim().Edit(c.fail);
    Sim().ClearLog();

    Sim().AdvanceClock(30);
    const Slice rejected = QueryLun(0, 0, 0, 0);
    EXPECT_EQ(rejected.U8(0), 8) << "the last code stays";
    EXPECT_EQ(rejected.U8(1), 3);
    EXPECT_EQ(rejected.U32(111), 0u);
    EXPECT_EQ(rejected.U16(115), 0u);
    EXPECT_EQ(CountCommands(Sim(), kLogSense), 1u);

    // Support is cleared for good, even when the unit answers again.
    Sim().Edit([](sim::Machine& m) {
      m.faults.clear();
      m.ports[0].units[0].logPage2F = sim::MakeLogPage2F(0, 0);
    });
    Sim().AdvanceClock(60);
    EXPECT_EQ(QueryLun(0, 0, 0, 0).U8(0), 8);
    EXPECT_EQ(CountCommands(Sim(), kLogSense), 1u);
  }
}

// The port driver rejects a direct buffer with any bit of the mask set; masks
// with gaps (0x5) or without their low bits (0xF0) are honoured as well. Every
// direct transfer follows the mask: the unit's serial-number INQUIRY, MODE
// SENSE and LOG SENSE, and the disk's and the volume's serial-number INQUIRY.
TEST_F(IePollTest, AlignedBuffersFollowTheAdaptersMask) {
  for (const std::uint32_t mask : {0x7u, 0x1FFu, 0x5u, 0xF0u, 0xFFFu}) {
    SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << mask);
    sim::Machine m;
    sim::Port port = ScsiPort({PredictingDisk(0, "SN", 0x5D, 0)});
    port.alignmentMask = mask;
    const std::vector<int> drives = AddPortWithDrives(m, 0, port);
    m.volumes['C'] = sim::Volume{drives[0]};
    Load(m);
    const Slice s = QueryLun(0, 0, 0, 0);
    EXPECT_EQ(s.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, 21), "SN");
    EXPECT_EQ(s.U32(111), 1u);
    EXPECT_EQ(s.U8(0), 8);
    EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), 1u << 2);
    EXPECT_EQ(CountCommands(Sim(), kModeSense6), 1u);
    EXPECT_EQ(CountCommands(Sim(), kLogSense), 2u);
    for (const std::uint8_t opcode : {kInquiry, kModeSense6, kLogSense}) {
      for (const sim::Request& r : Commands(Sim(), opcode)) EXPECT_TRUE(r.succeeded) << int(opcode);
    }
    std::size_t serialRequests = 0;
    for (const sim::Request& r : Sim().Log()) serialRequests += IsSerialNumberInquiry(r) ? 1 : 0;
    EXPECT_EQ(serialRequests, 3u) << "the unit's, the disk's and the volume's";
  }
}

}  // namespace
}  // namespace tlx::test
