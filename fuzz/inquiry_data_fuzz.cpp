// The walk over a port's inquiry data and the comparison of two snapshots.
// Input: one mode byte, then the bytes IOCTL_SCSI_GET_INQUIRY_DATA returned
// (at most the 512 bytes the library reads into). The mode byte chooses
// whether the second snapshot is an exact copy or differs in one byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "ntport/inquiry_data.h"
#include "ntport/inquiry_data_equal.h"
#include "platform/win_types.h"

namespace {

// Reads every byte the walk hands out, so that an entry outside the input
// is caught by the address sanitizer.
unsigned TouchEntry(const tlx::InquiryEntry& entry, std::size_t size) {
  FUZZ_CHECK(entry.offset + tlx::win::inquiry_data::kInquiryData <= size);
  FUZZ_CHECK(entry.inquiry.size() == entry.inquiryDataLength);
  FUZZ_CHECK(entry.offset + tlx::win::inquiry_data::kInquiryData + entry.inquiry.size() <= size);
  unsigned sum = 0;
  for (std::size_t i = 0; i < entry.inquiry.size(); ++i) sum += *entry.inquiry.U8(i);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tlx::fuzz::FuzzInput input(data, size);
  const std::uint8_t mode = input.U8();
  const std::size_t flip = input.U16();
  std::vector<std::uint8_t> bytes = input.Bytes(tlx::win::kInquiryDataBufferSize);
  const std::size_t returned = bytes.size();

  const tlx::InquiryDataView view(bytes.data(), returned);
  FUZZ_CHECK(view.BusCount() <= view.NumberOfBuses());
  FUZZ_CHECK(tlx::win::adapter_bus_info::kBusData + view.BusCount() * tlx::win::bus_data::kSize <=
                 returned ||
             view.BusCount() == 0);
  volatile unsigned sink = 0;
  std::size_t chained = 0;
  for (std::size_t bus = 0; bus < view.BusCount(); ++bus) {
    sink = sink + view.InitiatorBusId(bus);
    const std::vector<tlx::InquiryEntry> chain = view.Chain(bus);
    // A chain never visits one offset twice, so it is bounded by the buffer.
    FUZZ_CHECK(chain.size() <= returned / tlx::win::inquiry_data::kInquiryData + 1);
    for (const tlx::InquiryEntry& entry : chain) sink = sink + TouchEntry(entry, returned);
    if (view.InquiryDataOffset(bus) != 0) chained += chain.size();
  }
  FUZZ_CHECK(view.InquiryDataOffset(view.BusCount()) == 0);
  const std::vector<tlx::InquiryEntry> all = view.AllEntries();
  FUZZ_CHECK(all.size() == chained);
  for (const tlx::InquiryEntry& entry : all) {
    tlx::InquiryEntry found;
    FUZZ_CHECK(view.FindUnit(entry.pathId, entry.targetId, entry.lun, &found));
    FUZZ_CHECK(found.pathId == entry.pathId && found.targetId == entry.targetId &&
               found.lun == entry.lun);
    sink = sink + TouchEntry(found, returned);
  }
  tlx::InquiryEntry none;
  sink = sink + view.FindUnit(mode, mode, mode, &none);

  // Two snapshots of one adapter compare equal; the comparison writes to both.
  std::vector<std::uint8_t> a = bytes;
  std::vector<std::uint8_t> b = bytes;
  const auto length = static_cast<std::uint32_t>(returned);
  if (returned == 0) return 0;
  if ((mode & 1) == 0) {
    FUZZ_CHECK(tlx::InquiryDataEqual(a.data(), b.data(), length, length));
    FUZZ_CHECK(a == b);
  } else {
    b[flip % returned] ^= static_cast<std::uint8_t>(mode | 1);
    const bool equal = tlx::InquiryDataEqual(a.data(), b.data(), length, length);
    // The comparison is symmetric.
    std::vector<std::uint8_t> a2 = bytes;
    std::vector<std::uint8_t> b2 = bytes;
    b2[flip % returned] ^= static_cast<std::uint8_t>(mode | 1);
    FUZZ_CHECK(tlx::InquiryDataEqual(b2.data(), a2.data(), length, length) == equal);
  }
  // Different lengths never compare equal.
  FUZZ_CHECK(!tlx::InquiryDataEqual(a.data(), b.data(), length, length - 1));
  return 0;
}
