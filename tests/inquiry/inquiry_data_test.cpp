// The inquiry-data walk stays inside the returned bytes whatever the port
// driver's offsets say.
#include "ntport/inquiry_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tlx {
namespace {

using Buffer = std::vector<std::uint8_t>;

void PutU32(Buffer& b, std::size_t at, std::uint32_t v) {
  // Little-endian: 4000, which is 0xFA0, is stored as A0 0F 00 00. The buffer must already reach
  // at + 4.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A header at `at` with the given address, inquiry length and next offset.
void PutEntry(Buffer& b, std::size_t at, std::uint8_t target, std::uint8_t lun,
              std::uint32_t length, std::uint32_t next) {
  // The header takes 12 bytes and the inquiry bytes follow it, so an entry with 36 of them fills
  // 48. `next` counts from the start of the buffer, and 0 ends the chain.
  b[at + 1] = target;
  b[at + 2] = lun;
  PutU32(b, at + 4, length);
  PutU32(b, at + 8, next);
}

// One bus whose chain starts at 12.
Buffer OneBus(std::size_t size) {
  // A 4-byte header and one 8-byte bus entry fill the first 12 bytes: the bus count at 0, the
  // initiator id at 5 and the chain's offset at 8. `size` must be at least 12.
  Buffer b(size, 0);
  b[0] = 1;
  b[5] = 7;
  PutU32(b, 8, 12);
  return b;
}

std::vector<int> Targets(const InquiryDataView& view, std::size_t bus) {
  std::vector<int> targets;
  for (const InquiryEntry& e : view.Chain(bus)) targets.push_back(e.targetId);
  return targets;
}

TEST(InquiryDataView, WalksAChainInOrder) {
  Buffer b = OneBus(12 + 3 * 48);
  PutEntry(b, 12, 0, 0, 36, 60);
  PutEntry(b, 60, 0, 1, 36, 108);
  PutEntry(b, 108, 2, 0, 36, 0);
  InquiryDataView view(b.data(), b.size());
  EXPECT_EQ(view.BusCount(), 1u);
  EXPECT_EQ(view.InitiatorBusId(0), 7);
  EXPECT_EQ(Targets(view, 0), (std::vector<int>{0, 0, 2}));
  InquiryEntry found;
  ASSERT_TRUE(view.FindUnit(0, 0, 1, &found));
  EXPECT_EQ(found.offset, 60u);
  EXPECT_EQ(found.inquiry.size(), 36u);
  EXPECT_FALSE(view.FindUnit(0, 3, 0, &found));
}

TEST(InquiryDataView, MalformedChainsEndInsideTheReturnedBytes) {
  struct Case {
    const char* name;
    std::uint32_t secondNext;  // NextInquiryDataOffset of the second entry
    std::uint32_t secondLength;
    std::size_t returned;
    std::vector<int> targets;
  };
  // The second entry's inquiry bytes start at 72, so 37 of them end at 109, past the 108 returned,
  // and 70 returned bytes cut its header. An entry read at offset 2 takes its length from bytes 6
  // to 9, where the chain offset 12 makes it 786432.
  const Case cases[] = {
      {"offset past the end", 4000, 36, 108, {1, 2}},
      {"cycle back to the first entry", 12, 36, 108, {1, 2}},
      {"cycle onto itself", 60, 36, 108, {1, 2}},
      {"inquiry bytes reach past the end", 0, 37, 108, {1}},
      {"header cut short", 0, 36, 70, {1}},
      {"offset into the bus array, read as a bad entry", 2, 36, 108, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b = OneBus(108);
    PutEntry(b, 12, 1, 0, 36, 60);
    PutEntry(b, 60, 2, 0, c.secondLength, c.secondNext);
    // The buffer is always 108 bytes long, but the view may use only the first `returned` of them.
    InquiryDataView view(b.data(), c.returned);
    EXPECT_EQ(Targets(view, 0), c.targets);
  }
}

TEST(InquiryDataView, BusCountIsCutToTheReturnedBusEntries) {
  // 20 bytes hold the 4-byte header and two bus entries, so the announced 255 is cut to 2. Bus 5
  // lies beyond them and reads as a bus with no chain.
  Buffer b(20, 0);
  b[0] = 255;
  PutU32(b, 8, 0);
  PutU32(b, 16, 0);
  InquiryDataView view(b.data(), b.size());
  EXPECT_EQ(view.NumberOfBuses(), 255);
  EXPECT_EQ(view.BusCount(), 2u);
  EXPECT_EQ(view.InquiryDataOffset(5), 0u);
  EXPECT_TRUE(view.AllEntries().empty());

  InquiryDataView empty(b.data(), 0);
  EXPECT_EQ(empty.BusCount(), 0u);
  EXPECT_EQ(InquiryDataView(nullptr, 512).BusCount(), 0u);
}

}  // namespace
}  // namespace tlx
