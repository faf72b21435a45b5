// Two snapshots of a port's inquiry data are the same adapter when they
// differ at most in bytes 5 and 6 of some unit's INQUIRY data.
#include "ntport/inquiry_data_equal.h"

#include <gtest/gtest.h>

#include "support/machines.h"

namespace tlx::test {
namespace {

// Two buses: bus 0 with units at 20 and 68, bus 1 with one unit at 116.
sim::Bytes Snapshot() {
  RawInquiryData data(170);
  data.Buses(2).Bus(0, 7, 20).Bus(1, 7, 116);
  data.Entry(20, 0, 0, 0, 36, 68).Entry(68, 0, 3, 0, 36, 0).Entry(116, 1, 2, 0, 36, 0);
  sim::Bytes bytes = data.bytes();
  for (std::size_t at : {20u, 68u, 116u}) {
    for (std::size_t i = 0; i < 36; ++i) bytes[at + 12 + i] = static_cast<std::uint8_t>(0x40 + i);
  }
  return bytes;
}

bool Equal(sim::Bytes& a, sim::Bytes& b) {
  return InquiryDataEqual(a.data(), b.data(), static_cast<std::uint32_t>(a.size()),
                          static_cast<std::uint32_t>(b.size()));
}

TEST(InquiryDataEqual, OnlyBytesFiveAndSixMayDiffer) {
  struct Case {
    const char* name;
    std::size_t at;  // buffer offset changed in the second snapshot
    bool equal;
  };
  const Case cases[] = {
      {"byte 5 of the first unit", 20 + 12 + 5, true},
      {"byte 6 of the unit on bus 1", 116 + 12 + 6, true},
      {"byte 4", 20 + 12 + 4, false},
      {"byte 7", 68 + 12 + 7, false},
      {"last INQUIRY byte", 116 + 12 + 35, false},
      {"NumberOfBuses", 0, false},
      {"InitiatorBusId", 5, false},
      {"NumberOfLogicalUnits", 4 + 8, false},
      {"DeviceClaimed", 68 + 3, false},
      {"TargetId", 116 + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Bytes a = Snapshot();
    sim::Bytes b = Snapshot();
    b[c.at] ^= 0x01;
    EXPECT_EQ(Equal(a, b), c.equal);
  }
}

TEST(InquiryDataEqual, ClearsBytesFiveAndSixInBothBuffers) {
  sim::Bytes a = Snapshot();
  sim::Bytes b = Snapshot();
  b[20 + 12 + 5] = 0xEE;
  ASSERT_TRUE(Equal(a, b));
  for (std::size_t at : {20u, 68u, 116u}) {
    for (const sim::Bytes* buffer : {&a, &b}) {
      EXPECT_EQ((*buffer)[at + 12 + 5], 0);
      EXPECT_EQ((*buffer)[at + 12 + 6], 0);
      EXPECT_EQ((*buffer)[at + 12 + 7], 0x47) << "only bytes 5 and 6";
    }
  }
}

TEST(InquiryDataEqual, DifferentLengthsAreNotExamined) {
  sim::Bytes a = Snapshot();
  sim::Bytes b = Snapshot();
  const sim::Bytes before = a;
  EXPECT_FALSE(InquiryDataEqual(a.data(), b.data(), 170, 169));
  EXPECT_EQ(a, before);
  EXPECT_FALSE(InquiryDataEqual(nullptr, b.data(), 160, 160));
}

TEST(InquiryDataEqual, WritesAndComparesOnlyInsideTheReturnedBytes) {
  // A unit with 4 bytes of INQUIRY data: its bytes 5 and 6 would be the next
  // entry's TargetId and Lun, which must not be cleared.
  RawInquiryData data(72);
  data.Buses(1).Bus(0, 7, 8).Entry(8, 0, 0, 0, 4, 24).Entry(24, 0, 1, 0, 36, 0);
  sim::Bytes a = data.bytes();
  sim::Bytes b = data.bytes();
  EXPECT_TRUE(Equal(a, b));
  EXPECT_EQ(a[24 + 1], 1);
  EXPECT_EQ(b[24 + 1], 1);

  // A chain offset past the returned bytes ends the walk instead of being followed.
  RawInquiryData wild(40);
  wild.Buses(1).Bus(0, 7, 12).Entry(12, 0, 0, 0, 8, 4000);
  sim::Bytes c = wild.bytes();
  sim::Bytes d = wild.bytes();
  EXPECT_TRUE(Equal(c, d));
}

}  // namespace
}  // namespace tlx::test
