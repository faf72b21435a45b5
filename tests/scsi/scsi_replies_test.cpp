// The SCSI commands and reply parsers both platform families share. The NT
// readings show through the exports (tests/lun, tests/disk); the ASPI
// readings and CDBs are shown here until the ASPI implementations exist.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scsi/scsi_commands.h"
#include "scsi/scsi_replies.h"

namespace tlx::scsi {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes CdbBytes(const Cdb& cdb) {
  return Bytes(cdb.data(), cdb.data() + cdb.size());
}

ByteReader Reader(const Bytes& bytes) {
  return ByteReader(bytes.data(), bytes.size());
}

TEST(ScsiCommands, CdbsCarryTheLunFieldOnlyWhereTheCommandHasIt) {
  EXPECT_EQ(CdbBytes(StandardInquiryCdb(36, 3)), (Bytes{0x12, 0x60, 0x00, 0x00, 36, 0x00}));
  EXPECT_EQ(CdbBytes(UnitSerialNumberCdb(44, 1)), (Bytes{0x12, 0x21, 0x80, 0x00, 44, 0x00}));
  EXPECT_EQ(CdbBytes(UnitSerialNumberCdb(128, 0)), (Bytes{0x12, 0x01, 0x80, 0x00, 128, 0x00}));
  EXPECT_EQ(CdbBytes(ReadCapacityCdb(2)), (Bytes{0x25, 0x40, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(CdbBytes(ModeSenseIeCdb(16)), (Bytes{0x1A, 0x00, 0x1C, 0x00, 0x10, 0x00}));
  EXPECT_EQ(CdbBytes(LogSenseIeCdb(0x010A)), (Bytes{0x4D, 0x00, 0x6F, 0, 0, 0, 0, 0x01, 0x0A, 0}))
      << "the allocation length is big-endian";
  EXPECT_EQ(CdbBytes(TestUnitReadyCdb()), (Bytes{0, 0, 0, 0, 0, 0}));
}

TEST(ScsiCommands, ACdbKeepsAtMostSixteenBytes) {
  EXPECT_EQ(Cdb({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}).size(), 16u);
}

TEST(ScsiReplies, IeLogPageUnderBothFamiliesRules) {
  struct Case {
    const char* name;
    Bytes page;
    IeLogKind nt;
    IeLogKind aspi;
    std::uint16_t senseCode;  // both families, where the page has a parameter
    bool exception;
  };
  const Case cases[] = {
      {"prediction",
       {0x2F, 0, 0, 8, 0, 0, 0, 4, 0x5D, 0x10},
       IeLogKind::kParameter,
       IeLogKind::kParameter,
       0x5D10,
       true},
      {"no exception, asc 1",
       {0x2F, 0, 0, 6, 0, 0, 0, 4, 0x01, 0x02},
       IeLogKind::kParameter,
       IeLogKind::kParameter,
       0x0102,
       false},
      {"short page",
       {0x2F, 0, 0, 4, 0, 0, 0, 0, 0x5D, 0},
       IeLogKind::kShortPage,
       IeLogKind::kShortPage,
       0,
       false},
      // Byte 2 counts only where the page length has two bytes.
      {"length 256",
       {0x2F, 0, 1, 0, 0, 0, 0, 4, 0x5D, 0},
       IeLogKind::kShortPage,
       IeLogKind::kParameter,
       0x5D00,
       true},
      {"page 2Fh with bit 7 set",
       {0xAF, 0, 0, 8, 0, 0, 0, 4, 0x5D, 0},
       IeLogKind::kParameter,
       IeLogKind::kNotThePage,
       0x5D00,
       true},
      // Bytes the unit did not return read as zero.
      {"cut after the length",
       {0x2F, 0, 0, 8},
       IeLogKind::kParameter,
       IeLogKind::kParameter,
       0,
       false},
      {"nothing returned", {}, IeLogKind::kShortPage, IeLogKind::kNotThePage, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IeLogReport nt = ParseIeLogPage(Reader(c.page), kNtIeLogRules);
    const IeLogReport aspi = ParseIeLogPage(Reader(c.page), kAspiIeLogRules);
    EXPECT_EQ(nt.kind, c.nt);
    EXPECT_EQ(aspi.kind, c.aspi);
    for (const IeLogReport& report : {nt, aspi}) {
      if (report.kind != IeLogKind::kParameter) {
        EXPECT_EQ(report.senseCode, 0);
        EXPECT_FALSE(report.exceptionReported);
        continue;
      }
      EXPECT_EQ(report.senseCode, c.senseCode);
      EXPECT_EQ(report.exceptionReported, c.exception);
    }
  }
}

TEST(ScsiReplies, ReadCapacitySizesAndShortReplies) {
  const std::optional<Capacity> twoGb =
      ParseReadCapacity(Reader({0x00, 0x3F, 0xFF, 0xFF, 0, 0, 2, 0}));
  ASSERT_TRUE(twoGb);
  EXPECT_EQ(CapacitySizeMb(*twoGb), 2048u);
  EXPECT_EQ(CapacitySizeMb(Capacity{(1u << 21) - 1, 512}), 1024u);
  EXPECT_EQ(CapacitySizeMb(Capacity{0xFFFFFFFFu, 4096}), 0x1000000u) << "no 32-bit overflow";
  EXPECT_FALSE(ParseReadCapacity(Reader({0, 0, 0, 1, 0, 0, 2})));
}

TEST(ScsiReplies, TextsStayInsideTheReply) {
  // The serial-number page announces more than came back, and stops at a zero byte.
  EXPECT_EQ(ParseUnitSerialNumber(Reader({0, 0x80, 0, 40, ' ', 'S', 'N', ' '})), " SN ");
  EXPECT_EQ(ParseUnitSerialNumber(Reader({0, 0x80, 0, 3, 'A', 0, 'B'})), "A");
  EXPECT_EQ(ParseUnitSerialNumber(Reader({0, 0x80, 0})), "");

  const StandardInquiry shortInquiry =
      ParseStandardInquiry(Reader({0x07, 0x80, 0, 0, 0, 0, 0, 0x20, 'V', 'E'}));
  EXPECT_EQ(shortInquiry.deviceType, 7);
  EXPECT_TRUE(shortInquiry.removable);
  EXPECT_TRUE(shortInquiry.wide);
  EXPECT_EQ(shortInquiry.vendorId, "VE");
  EXPECT_EQ(shortInquiry.productId, "");

  Bytes mode(24, 0);
  mode[3] = 8;      // one block descriptor
  mode[12] = 0x9C;  // the parameters-savable bit is not part of the page code
  EXPECT_TRUE(HasIeControlPage(Reader(mode)));
  mode.resize(12);
  EXPECT_FALSE(HasIeControlPage(Reader(mode)));
}

}  // namespace
}  // namespace tlx::scsi
