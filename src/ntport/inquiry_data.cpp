#include "ntport/inquiry_data.h"

namespace tlx {

namespace bd = win::bus_data;
namespace id = win::inquiry_data;

std::size_t InquiryDataView::BusCount() const {
  const std::size_t announced = NumberOfBuses();
  // The subtraction below is unsigned, so a reply shorter than the fixed part would wrap to a huge
  // count.
  if (reader_.size() < win::adapter_bus_info::kBusData) return 0;
  // The division drops an entry that came back only in part: 3 buses announced with room for two
  // and a half entries gives 2.
  const std::size_t held = (reader_.size() - win::adapter_bus_info::kBusData) / bd::kSize;
  return announced < held ? announced : held;
}

std::uint8_t InquiryDataView::InitiatorBusId(std::size_t bus) const {
  return reader_.U8(win::adapter_bus_info::kBusData + bus * bd::kSize + bd::kInitiatorBusId)
      .value_or(0xFF);
}

std::uint32_t InquiryDataView::InquiryDataOffset(std::size_t bus) const {
  if (bus >= BusCount()) return 0;
  return reader_.U32Le(win::adapter_bus_info::kBusData + bus * bd::kSize + bd::kInquiryDataOffset)
      .value_or(0);
}

bool InquiryDataView::ReadEntry(std::size_t offset, InquiryEntry* entry) const {
  // Checking the whole fixed header at once is what allows the unchecked dereferences below.
  if (!reader_.Has(offset, id::kInquiryData)) return false;
  entry->offset = offset;
  entry->pathId = *reader_.U8(offset + id::kPathId);
  entry->targetId = *reader_.U8(offset + id::kTargetId);
  entry->lun = *reader_.U8(offset + id::kLun);
  entry->deviceClaimed = *reader_.U8(offset + id::kDeviceClaimed);
  entry->inquiryDataLength = *reader_.U32Le(offset + id::kInquiryDataLength);
  entry->nextInquiryDataOffset = *reader_.U32Le(offset + id::kNextInquiryDataOffset);
  // The length comes from the driver and needs its own check. On this false return the entry
  // already holds header fields and must not be used.
  if (!reader_.Has(offset + id::kInquiryData, entry->inquiryDataLength)) return false;
  entry->inquiry = reader_.Sub(offset + id::kInquiryData, entry->inquiryDataLength);
  return true;
}

namespace {

// Room for the units of a bus as port drivers list them; longer chains grow.
constexpr std::size_t kUsualChainLength = InquiryDataView::ChainWalk::kUsualChainLength;

}  // namespace

InquiryDataView::ChainWalk::ChainWalk(const InquiryDataView& view, std::size_t bus)
    : view_(view), offset_(view.InquiryDataOffset(bus)) {}

bool InquiryDataView::ChainWalk::Visited(std::size_t offset) const {
  const std::size_t inPlace = visitedCount_ < kUsualChainLength ? visitedCount_ : kUsualChainLength;
  for (std::size_t i = 0; i < inPlace; ++i) {
    if (visited_[i] == offset) return true;
  }
  for (const std::size_t visited : moreVisited_) {
    if (visited == offset) return true;
  }
  return false;
}

bool InquiryDataView::ChainWalk::Next(InquiryEntry* entry) {
  if (offset_ == 0 || offset_ >= view_.reader_.size() || Visited(offset_) ||
      !view_.ReadEntry(offset_, entry)) {
    offset_ = 0;
    return false;
  }
  if (visitedCount_ < kUsualChainLength) {
    visited_[visitedCount_] = offset_;
  } else {
    moreVisited_.push_back(offset_);
  }
  ++visitedCount_;
  offset_ = entry->nextInquiryDataOffset;
  return true;
}

std::vector<InquiryEntry> InquiryDataView::Chain(std::size_t bus) const {
  std::vector<InquiryEntry> chain;
  ChainWalk walk(*this, bus);
  InquiryEntry entry;
  while (walk.Next(&entry)) {
    if (chain.empty()) chain.reserve(kUsualChainLength);
    chain.push_back(entry);
  }
  return chain;
}

std::vector<InquiryEntry> InquiryDataView::AllEntries() const {
  std::vector<InquiryEntry> all;
  for (std::size_t bus = 0; bus < BusCount(); ++bus) {
    for (const InquiryEntry& entry : Chain(bus)) all.push_back(entry);
  }
  return all;
}

bool InquiryDataView::FindUnit(std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun,
                               InquiryEntry* found) const {
  for (std::size_t bus = 0; bus < BusCount(); ++bus) {
    ChainWalk walk(*this, bus);
    InquiryEntry entry;
    while (walk.Next(&entry)) {
      if (entry.pathId == pathId && entry.targetId == targetId && entry.lun == lun) {
        *found = entry;
        return true;
      }
    }
  }
  return false;
}

}  // namespace tlx
