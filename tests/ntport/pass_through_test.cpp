// The pass-through request in both forms carries the documented values, laid
// out for the build's pointer size: the sense area after the request, no data
// area for a request without data.
#include "ntport/pass_through.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace tlx {
namespace {

// The tests build one request of each form and check every field against fixed values. This
// template covers the fields that both forms share, and each caller passes the sense offset of its
// own wrapper type, since that depends on the structure in front of it. Path, target and LUN are
// 1, 2 and 3 so that a swapped pair shows up.
template <typename Spt>
void ExpectCommonFields(const Spt& spt, std::size_t senseOffset) {
  EXPECT_EQ(spt.Length, sizeof(Spt));
  EXPECT_EQ(spt.ScsiStatus, 0);
  EXPECT_EQ(spt.PathId, 1);
  EXPECT_EQ(spt.TargetId, 2);
  EXPECT_EQ(spt.Lun, 3);
  EXPECT_EQ(spt.SenseInfoLength, 32);
  EXPECT_EQ(spt.DataIn, 1);
  EXPECT_EQ(spt.TimeOutValue, 2u);
  EXPECT_EQ(spt.SenseInfoOffset, senseOffset);
}

TEST(PassThrough, BothFormsCarryTheDocumentedValues) {
  const ScsiAddress address{1, 2, 3};
  const win::PassThroughRequest plain = MakePassThrough(address, {0x00, 0, 0, 0, 0, 0});
  ExpectCommonFields(plain.spt, offsetof(win::PassThroughRequest, senseArea));
  EXPECT_EQ(plain.spt.CdbLength, 6);
  EXPECT_EQ(plain.spt.DataTransferLength, 0u);
  // With no data the offset points just past the whole request, sense area included.
  EXPECT_EQ(plain.spt.DataBufferOffset, sizeof(win::PassThroughRequest)) << "no data area";

  std::uint8_t data[10];
  const win::PassThroughDirectRequest direct =
      MakePassThroughDirect(address, {0x4D, 0x00, 0x6F, 0, 0, 0, 0, 0, 0x0A, 0x00}, data, 10);
  ExpectCommonFields(direct.sptd, offsetof(win::PassThroughDirectRequest, senseArea));
  EXPECT_EQ(direct.sptd.CdbLength, 10);
  EXPECT_EQ(direct.sptd.DataTransferLength, 10u);
  EXPECT_EQ(direct.sptd.DataBuffer, data);
  // All 16 bytes are compared: the 10 given and the 6 after them, which must be 0.
  const std::uint8_t cdb[16] = {0x4D, 0x00, 0x6F, 0, 0, 0, 0, 0, 0x0A, 0x00};
  EXPECT_EQ(std::memcmp(direct.sptd.Cdb, cdb, sizeof(cdb)), 0) << "bytes after the CDB are 0";
  const std::uint8_t zeros[32] = {};
  EXPECT_EQ(std::memcmp(direct.senseArea, zeros, sizeof(zeros)), 0);
  EXPECT_EQ(direct.filler, 0u);
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// The 44-byte structure is followed by 4 bytes up to the sense area at 48, whose 32 bytes end at
// 80.
TEST(PassThrough, ThirtyTwoBitLayoutIsTheEightyByteRequest) {
  const win::PassThroughRequest plain = MakePassThrough({}, {0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(plain.spt.Length, 44);
  EXPECT_EQ(plain.spt.SenseInfoOffset, 48u);
  EXPECT_EQ(plain.spt.DataBufferOffset, 80u);
}
#endif

}  // namespace
}  // namespace tlx
