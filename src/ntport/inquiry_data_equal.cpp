/*
 * Compares two replies from the outside in: total length and announced bus count, then the bus
 * entries, then the unit chains in step. Each level that matches lets the next one use the same
 * offsets and lengths in both buffers. Two walks read the buffers while the comparison clears
 * bytes in them, so a caller that needs the original INQUIRY bytes has to keep a copy. A false
 * result can leave some entries cleared and later ones untouched.
 */
#include "ntport/inquiry_data_equal.h"

#include <cstring>

#include "ntport/inquiry_data.h"

namespace tlx {
namespace {

namespace bd = win::bus_data;

// The INQUIRY bytes that differ between the views of one unit.
constexpr std::size_t kVolatileInquiryBytes[] = {5, 6};

bool BusEntriesEqual(const ByteReader& a, const ByteReader& b, std::size_t bus) {
  const std::size_t at = win::adapter_bus_info::kBusData + bus * bd::kSize;
  return a.U8(at + bd::kNumberOfLogicalUnits) == b.U8(at + bd::kNumberOfLogicalUnits) &&
         a.U8(at + bd::kInitiatorBusId) == b.U8(at + bd::kInitiatorBusId) &&
         a.U32Le(at + bd::kInquiryDataOffset) == b.U32Le(at + bd::kInquiryDataOffset);
}

bool HeadersEqual(const InquiryEntry& a, const InquiryEntry& b) {
  return a.pathId == b.pathId && a.targetId == b.targetId && a.lun == b.lun &&
         a.deviceClaimed == b.deviceClaimed && a.inquiryDataLength == b.inquiryDataLength &&
         a.nextInquiryDataOffset == b.nextInquiryDataOffset;
}

void ClearVolatileBytes(std::uint8_t* buffer, const InquiryEntry& entry) {
  for (std::size_t index : kVolatileInquiryBytes) {
    // A short INQUIRY may end before these bytes: with a length of 6 only byte 5 is cleared, and
    // nothing behind the entry is written.
    if (index < entry.inquiryDataLength) {
      buffer[entry.offset + win::inquiry_data::kInquiryData + index] = 0;
    }
  }
}

}  // namespace

bool InquiryDataEqual(std::uint8_t* a, std::uint8_t* b, std::uint32_t lengthA,
                      std::uint32_t lengthB) {
  if (a == nullptr || b == nullptr || lengthA != lengthB) return false;
  const InquiryDataView viewA(a, lengthA);
  const InquiryDataView viewB(b, lengthB);
  // This compares the announced counts, so replies that differ only in buses cut off by the buffer
  // are still unequal.
  if (viewA.NumberOfBuses() != viewB.NumberOfBuses()) return false;

  // Equal lengths give both views the same bus entries inside the data.
  const ByteReader readerA(a, lengthA);
  const ByteReader readerB(b, lengthB);
  const std::size_t buses = viewA.BusCount();
  for (std::size_t bus = 0; bus < buses; ++bus) {
    if (!BusEntriesEqual(readerA, readerB, bus)) return false;
  }

  // The chains side by side, stopping at the first difference.
  for (std::size_t bus = 0; bus < buses; ++bus) {
    if (viewA.InquiryDataOffset(bus) == 0) continue;
    InquiryDataView::ChainWalk walkA(viewA, bus);
    InquiryDataView::ChainWalk walkB(viewB, bus);
    InquiryEntry entryA;
    InquiryEntry entryB;
    for (;;) {
      const bool moreA = walkA.Next(&entryA);
      const bool moreB = walkB.Next(&entryB);
      // Both walks stand at the same offset, yet one can end alone, for example when its entry
      // claims a length that runs past the returned bytes.
      if (moreA != moreB) return false;
      if (!moreA) break;
      // This has to come before the memcmp, which uses A's length for both buffers. Equal next
      // offsets also keep the two walks in step.
      if (!HeadersEqual(entryA, entryB)) return false;
      ClearVolatileBytes(a, entryA);
      ClearVolatileBytes(b, entryB);
      if (entryA.inquiryDataLength != 0 &&
          std::memcmp(a + entryA.offset + win::inquiry_data::kInquiryData,
                      b + entryB.offset + win::inquiry_data::kInquiryData,
                      entryA.inquiryDataLength) != 0) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tlx
