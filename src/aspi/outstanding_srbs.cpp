#include "aspi/outstanding_srbs.h"

#include <utility>

#include "aspi/srb_status.h"
#include "platform/platform.h"

namespace tlx {

bool OutstandingSrbs::Keep(std::shared_ptr<SrbMemory> memory,
                           std::shared_ptr<std::uint8_t[]> transfer) {
  if (IsFull()) return false;
  entries_[size_].memory = std::move(memory);
  entries_[size_].transfer = std::move(transfer);
  ++size_;
  return true;
}

bool OutstandingSrbs::IsOver(const Entry& entry, std::uint32_t waitMs, bool* timedOut) {
  const win::Handle semaphore = entry.memory->Semaphore();
  if (semaphore == 0) return ReadSrbStatus(entry.memory->Srb()) != win::kSsPending;
  const std::uint32_t result = platform::Current().WaitForSingleObject(semaphore, waitMs);
  if (result == win::kWaitObject0) return true;
  if (timedOut) *timedOut = true;
  return false;
}

void OutstandingSrbs::Remove(std::size_t index) {
  entries_[index] = std::move(entries_[size_ - 1]);
  entries_[size_ - 1] = Entry{};
  --size_;
}

void OutstandingSrbs::ReleaseCompleted() {
  for (std::size_t i = size_; i-- > 0;) {
    if (IsOver(entries_[i], 0, nullptr)) Remove(i);
  }
}

void OutstandingSrbs::Drain() {
  // Once one wait has run out, the others only look.
  bool timedOut = false;
  for (std::size_t i = size_; i-- > 0;) {
    const Entry& entry = entries_[i];
    if (IsOver(entry, timedOut ? 0 : kDrainWaitMs, &timedOut) ||
        ReadSrbStatus(entry.memory->Srb()) != win::kSsPending) {
      Remove(i);
    }
  }
}

void OutstandingSrbs::ReleaseAll() {
  while (size_ > 0) Remove(size_ - 1);
}

OutstandingSrbs& TheOutstandingSrbs() {
  // Never destroyed: what it keeps is released at process detach, and a
  // destructor at exit could outlive the platform it would close handles on.
  static OutstandingSrbs* const store = new OutstandingSrbs;
  return *store;
}

}  // namespace tlx
