// The disk size from the drive geometry: which answers can be used, and the
// product of a geometry that does not fit 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "disk/nt_scsi_disk.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

class GeometryTest : public LibraryTest {};

// A drive geometry answer laid out by hand, little-endian: the sector size starts at byte 20, so a
// 2 in byte 21 reads as 0x200. Cutting it to 23 bytes drops only a zero byte, so the length alone
// sets that answer apart from the usable one.
sim::Bytes RawGeometry(std::uint32_t mediaType, std::size_t size) {
  sim::Bytes bytes(24, 0);
  bytes[0] = 100;  // cylinders
  bytes[8] = static_cast<std::uint8_t>(mediaType);
  bytes[12] = 16;
  bytes[16] = 63;
  bytes[21] = 2;  // 512 bytes per sector
  bytes.resize(size);
  return bytes;
}

// 100 x 16 x 63 x 512 is 51,609,600 bytes, or 49.2 MB, reported as 49. With no usable answer yet
// the size is 0 and the sector size stays all ones. A case with neither `geometry` nor `raw` makes
// the request fail.
TEST_F(GeometryTest, SizeAndSectorSize) {
  struct Case {
    const char* name;
    std::optional<sim::Geometry> geometry;
    std::optional<sim::Bytes> raw;
    std::uint32_t size, bytesPerSector;
  };
  const Case cases[] = {
      {"fixed medium, rounded down", sim::Geometry{100, 12, 16, 63, 512}, {}, 49, 512},
      {"removable medium", sim::Geometry{2000, 11, 64, 32, 2048}, {}, 8000, 2048},
      {"unknown medium", sim::Geometry{100, 0, 16, 63, 512}, {}, 0, 0xFFFFFFFF},
      {"floppy format", sim::Geometry{80, 2, 2, 18, 512}, {}, 0, 0xFFFFFFFF},
      {"request fails", std::nullopt, {}, 0, 0xFFFFFFFF},
      {"23-byte answer", {}, RawGeometry(12, 23), 0, 0xFFFFFFFF},
      {"24-byte answer written by hand", {}, RawGeometry(12, 24), 49, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN")}));
    m.drives[0].geometry = c.geometry;
    m.drives[0].rawGeometry = c.raw;
    Load(m);
    const Slice s = QueryDisk(0, 0, 0, 0);
    ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(s.U32(TLXSCAN_DISK_SIZE_OFFSET), c.size);
    EXPECT_EQ(s.U32(TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET), c.bytesPerSector);
  }
}

// The sector size outlives a later unusable answer, while the size falls back to 0. The 30 seconds
// let the cached size expire; without them the second query would still answer 49.
TEST_F(GeometryTest, UnusableGeometryKeepsTheLastSectorSize) {
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN")}));
  m.drives[0].geometry = sim::Geometry{100, 12, 16, 63, 512};
  sim::SimMachine& machine = Load(m);
  ASSERT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_SIZE_OFFSET), 49u);
  machine.Edit([](sim::Machine& edited) { edited.drives[0].geometry->mediaType = 0; });
  machine.AdvanceClock(30);
  const Slice s = QueryDisk(0, 0, 0, 0);
  EXPECT_EQ(s.U32(TLXSCAN_DISK_SIZE_OFFSET), 0u);
  EXPECT_EQ(s.U32(TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET), 512u);
}

// The product is taken modulo 2^64, shifted right by 20 with its sign, and cut to 32 bits. So 2^40
// x 2^20 = 2^60 shifts to 2^40, whose low 32 bits are 0, and -3 x 2^20 shifts to -3, which is
// 0xFFFFFFFD.
TEST(GeometrySizeMb, ProductsBeyondSixtyFourBitsAreDefined) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    std::int64_t cylinders;
    std::uint32_t tracks, sectors, bytes;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"100 x 16 x 63 x 512", 100, 16, 63, 512, 49},
      {"4 TiB", 1 << 20, 64, 128, 512, 4u << 20},
      {"low 32 bits of a huge size", std::int64_t{1} << 40, 1, 1, 1 << 20, 0},
      {"negative cylinders shift with the sign", -3 * (std::int64_t{1} << 20), 1, 1, 1,
       0xFFFFFFFDu},
      {"wraps to zero", std::int64_t{1} << 62, 2, 2, 1, 0},
      // (2^63 - 1) x 255 x 63 x 4096 wraps to -0x3EC1000, which shifts to -0x3F.
      {"largest cylinder count", kMax, 255, 63, 4096, 0xFFFFFFC1u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GeometrySizeMb(c.cylinders, c.tracks, c.sectors, c.bytes), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tlx::test
