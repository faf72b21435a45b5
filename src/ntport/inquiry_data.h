// The one walk over the inquiry data that IOCTL_SCSI_GET_INQUIRY_DATA returns
// (SCSI_ADAPTER_BUS_INFO, its SCSI_BUS_DATA entries and their chains of
// SCSI_INQUIRY_DATA). The port driver's offsets are outside input: the walk
// stays inside the bytes the request returned. A bus entry past them is not
// counted, an entry or an offset that reaches past them ends its chain, and a
// chain that comes back to an entry it has visited ends there.
#ifndef TLXSCAN_NTPORT_INQUIRY_DATA_H
#define TLXSCAN_NTPORT_INQUIRY_DATA_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/win_types.h"

namespace tlx {

struct InquiryEntry {
  std::size_t offset = 0;  // buffer offset of the SCSI_INQUIRY_DATA header
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  std::uint8_t deviceClaimed = 0;
  std::uint32_t inquiryDataLength = 0;
  std::uint32_t nextInquiryDataOffset = 0;
  ByteReader inquiry;  // exactly inquiryDataLength bytes, all inside the returned data
};

class InquiryDataView {
 public:
  InquiryDataView(const std::uint8_t* data, std::size_t returned) : reader_(data, returned) {}

  // NumberOfBuses as the port driver wrote it; 0 when not even that byte came back.
  std::uint8_t NumberOfBuses() const {
    return reader_.U8(win::adapter_bus_info::kNumberOfBuses).value_or(0);
  }

  // NumberOfBuses cut to the SCSI_BUS_DATA entries the returned bytes hold.
  std::size_t BusCount() const;

  // InitiatorBusId of bus `bus`; only meaningful when bus < BusCount().
  std::uint8_t InitiatorBusId(std::size_t bus) const;

  // InquiryDataOffset of bus `bus`; 0 (no entries) when bus >= BusCount().
  std::uint32_t InquiryDataOffset(std::size_t bus) const;

  // The entries of one bus's chain, in chain order, as far as they lie inside
  // the returned bytes and do not repeat.
  std::vector<InquiryEntry> Chain(std::size_t bus) const;

  // The same chain one entry at a time, for walks that may stop early.
  class ChainWalk {
   public:
    // Room for the units of a bus as port drivers list them; the offsets of
    // longer chains go on in `moreVisited_`.
    static constexpr std::size_t kUsualChainLength = 16;

    ChainWalk(const InquiryDataView& view, std::size_t bus);
    // The next entry of the chain; false once the chain has ended. The entry
    // is read from the bytes as they are now.
    bool Next(InquiryEntry* entry);

   private:
    bool Visited(std::size_t offset) const;

    const InquiryDataView& view_;
    std::size_t offset_;
    // The offsets walked so far.
    std::array<std::size_t, kUsualChainLength> visited_{};
    std::size_t visitedCount_ = 0;
    std::vector<std::size_t> moreVisited_;
  };

  // Every bus's chain in bus order, skipping buses whose InquiryDataOffset is 0.
  std::vector<InquiryEntry> AllEntries() const;

  // The first entry, over all buses in order, with this address.
  bool FindUnit(std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun,
                InquiryEntry* found) const;

 private:
  friend class ChainWalk;
  bool ReadEntry(std::size_t offset, InquiryEntry* entry) const;

  ByteReader reader_;
};

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_INQUIRY_DATA_H
