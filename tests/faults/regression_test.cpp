// Inputs the fuzzers found, kept as regression cases.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "tlxscan.h"

// The largest array allocation since the last reset. The library allocates its
// reply buffers as arrays; a size taken from a reply shows here.
namespace {

std::atomic<std::size_t> largestArray{0};

void* AllocateArray(std::size_t size) {
  std::size_t seen = largestArray.load();
  while (size > seen && !largestArray.compare_exchange_weak(seen, size)) {
  }
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

void* operator new[](std::size_t size) {
  if (void* block = AllocateArray(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateArray(size);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace tlx::test {
namespace {

// IO_SCSI_CAPABILITIES.AlignmentMask comes from the port driver. A mask that
// is implausibly large must not size the MODE SENSE and LOG SENSE buffers:
// 0xFFFFFFF0 made the library ask for a buffer of nearly 4 GiB for a 24-byte
// reply.
TEST(Regression, AlignmentMaskFromThePortDoesNotSizeBuffers) {
  for (const std::uint32_t mask : {0xFFFFFFF0u, 0x7FFFFFFFu, 0xF7000000u}) {
    sim::Machine machine;
    sim::Port port = MakePort("aic78xx", 0xD800, {sim::MakeDisk(0, "ZELDRIX", "ZX-18LVD", "Z1")});
    port.alignmentMask = mask;
    machine.AddPort(0, port);
    sim::PhysicalDrive drive;
    drive.geometry = sim::Geometry{100, 12, 16, 63, 512};
    machine.drives[0] = drive;

    largestArray = 0;
    {
      SimulatedLibrary library(machine);
      EXPECT_EQ(QueryLun(0, 0, 0, 0).status, TLXSCAN_QUERY_OK);
      EXPECT_EQ(library.machine().OpenHandles(), 0u);
    }
    EXPECT_LT(largestArray.load(), std::size_t{1} << 20) << "alignment mask 0x" << std::hex << mask;
  }
}

}  // namespace
}  // namespace tlx::test
