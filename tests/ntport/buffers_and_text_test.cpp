// The aligned data buffer and the trimming of unit text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ntport/aligned_buffer.h"
#include "scsi/trim.h"

namespace tlx {
namespace {

TEST(AllocAlignedBuffer, AlignsInsideTheRawAllocation) {
  struct Case {
    std::uint32_t size;
    std::uint32_t mask;
  };
  // Masks as port drivers report them (2^k - 1), and masks with gaps or
  // without their low bits, which the buffer must honour all the same.
  for (const Case& c : {Case{24, 3}, Case{10, 1}, Case{24, 511}, Case{128, 0}, Case{24, 0x5},
                        Case{10, 0x5}, Case{24, 0xF0}, Case{10, 0xF0}, Case{1, 0xF0}}) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.mask);
    RawBuffer raw;
    std::uint8_t* buffer = AllocAlignedBuffer(c.size, c.mask, raw);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(raw, nullptr);
    const auto start = reinterpret_cast<std::uintptr_t>(raw.get());
    const auto aligned = reinterpret_cast<std::uintptr_t>(buffer);
    EXPECT_EQ(aligned & c.mask, 0u);
    // The first aligned address at or after the allocation.
    EXPECT_GE(aligned, start);
    EXPECT_LE(aligned, start + c.mask);
    for (std::uint32_t i = 0; i < c.size; ++i) buffer[i] = 0xEE;  // all of it is usable
  }
}

TEST(AllocAlignedBuffer, NothingForSizeZeroOrAnImpossibleMask) {
  RawBuffer raw(new std::uint8_t[4]);
  EXPECT_EQ(AllocAlignedBuffer(0, 3, raw), nullptr);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(AllocAlignedBuffer(24, 0xFFFFFFFFu, raw), nullptr) << "size + mask + 1 overflows";
  EXPECT_EQ(raw, nullptr);
}

TEST(Trim, NewlinesBlanksAndTabsOnly) {
  struct Case {
    std::string in, leading, trailing;
  };
  const Case cases[] = {
      {"  AB\n\t", "AB\n\t", "  AB"}, {"AB\r", "AB\r", "AB\r"}, {"\t \n", "", ""}, {"", "", ""},
      {"A B", "A B", "A B"},
  };
  for (const Case& c : cases) {
    std::string leading = c.in;
    std::string trailing = c.in;
    TrimLeading(leading);
    TrimTrailing(trailing);
    EXPECT_EQ(leading, c.leading) << '"' << c.in << '"';
    EXPECT_EQ(trailing, c.trailing) << '"' << c.in << '"';
  }
}

}  // namespace
}  // namespace tlx
