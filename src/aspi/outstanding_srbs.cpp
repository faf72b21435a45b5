#include "aspi/outstanding_srbs.h"

#include <algorithm>
#include <new>
#include <utility>

#include "aspi/srb_status.h"
#include "platform/platform.h"

namespace tlx {
namespace {

// What a request occupies: the adapter for a host adapter inquiry, otherwise
// the unit (SRB_Target and SRB_Lun are at the same offsets in every other
// block this library sends), for one kind of request. The device type and
// disk information the manager answers from its own tables are not held up
// by a SCSI command the unit never finished.
std::uint32_t UnitOfSrb(const std::uint8_t* srb) {
  const std::uint32_t command = srb[offsetof(win::SrbHeader, SRB_Cmd)];
  const std::uint32_t haId = srb[offsetof(win::SrbHeader, SRB_HaId)];
  if (command == win::kScHaInquiry) return (command << 24) | (haId << 16);
  return (command << 24) | (haId << 16) |
         (std::uint32_t{srb[offsetof(win::SrbGetDevType, SRB_Target)]} << 8) |
         srb[offsetof(win::SrbGetDevType, SRB_Lun)];
}

}  // namespace

bool OutstandingSrbs::Keep(std::shared_ptr<SrbMemory> memory,
                           std::shared_ptr<std::uint8_t[]> transfer) {
  try {
    const std::uint32_t unit = UnitOfSrb(memory->Srb());
    entries_.push_back(Entry{std::move(memory), std::move(transfer), unit});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool OutstandingSrbs::HoldsRequestFor(const std::uint8_t* srb) const {
  const std::uint32_t unit = UnitOfSrb(srb);
  return std::any_of(entries_.begin(), entries_.end(), [unit](const Entry& entry) {
    return entry.unit == unit && ReadSrbStatus(entry.memory->Srb()) == win::kSsPending;
  });
}

bool OutstandingSrbs::IsOver(const Entry& entry, std::uint32_t waitMs) {
  const win::Handle semaphore = entry.memory->Semaphore();
  if (semaphore == 0) return ReadSrbStatus(entry.memory->Srb()) != win::kSsPending;
  return platform::Current().WaitForSingleObject(semaphore, waitMs) == win::kWaitObject0;
}

void OutstandingSrbs::RemoveOver() {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& entry) { return IsOver(entry, 0); }),
                 entries_.end());
}

void OutstandingSrbs::ReleaseCompleted() {
  if (!entries_.empty()) RemoveOver();
}

void OutstandingSrbs::Drain() {
  ReleaseCompleted();
  // Each slice waits on the next block in turn. The time spent is what the
  // clock says, but at least every slice that did not end in a signal
  // counted in full: a wait that fails at once must not make this a busy loop.
  platform::Platform& os = platform::Current();
  const std::uint32_t began = os.GetTickCount();
  std::uint32_t unsignalled = 0;
  std::size_t turn = 0;
  for (std::uint32_t spent = 0; !entries_.empty() && spent < kDrainWaitMs; ++turn) {
    const std::uint32_t slice = std::min(kDrainSliceMs, kDrainWaitMs - spent);
    const auto start = entries_.begin() + static_cast<std::ptrdiff_t>(turn % entries_.size());
    const auto hasSemaphore = [](const Entry& entry) { return entry.memory->Semaphore() != 0; };
    auto waitable = std::find_if(start, entries_.end(), hasSemaphore);
    if (waitable == entries_.end()) {
      waitable = std::find_if(entries_.begin(), start, hasSemaphore);
      if (waitable == start) waitable = entries_.end();
    }
    if (waitable == entries_.end()) {
      // Only polled requests are left: their status turns final on its own.
      os.Sleep(slice);
      unsignalled += slice;
    } else if (IsOver(*waitable, slice)) {
      entries_.erase(waitable);
    } else {
      unsignalled += slice;
    }
    ReleaseCompleted();
    spent = std::max(unsignalled, os.GetTickCount() - began);
  }
}

void OutstandingSrbs::GiveUp() {
  ReleaseCompleted();
  if (entries_.empty()) return;
  // Never freed: the manager may still write them. When the list cannot
  // grow, they stay in the store, allocated as well.
  static std::vector<Entry>* const givenUp = new (std::nothrow) std::vector<Entry>;
  if (!givenUp) return;
  try {
    givenUp->reserve(givenUp->size() + entries_.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  for (Entry& entry : entries_) givenUp->push_back(std::move(entry));
  entries_.clear();
}

OutstandingSrbs& TheOutstandingSrbs() {
  // Never destroyed: a destructor at exit could outlive the platform it would
  // close handles on, and free memory the manager may still write.
  static OutstandingSrbs* const store = new OutstandingSrbs;
  return *store;
}

}  // namespace tlx
