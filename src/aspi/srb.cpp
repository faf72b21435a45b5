/*
 * Manages a request block's memory and decides when its results may be read.
 */
#include "aspi/srb.h"

#include "aspi/outstanding_srbs.h"
#include "aspi/srb_status.h"

namespace tlx {

bool CSrb::KeepUntilCompleted(OutstandingSrbs& kept) {
  if (!memory_) return true;
  // Set before Keep, so even a refused block withholds its results while its status is pending.
  outstanding_ = true;
  return kept.Keep(memory_, bounce_);
}

bool CSrb::CreateMemory(std::size_t srbSize) {
  memory_.reset();
  bounce_.reset();
  completionRoutine_ = nullptr;
  outstanding_ = false;
  memory_ = SrbMemory::Create(srbSize);
  return memory_ != nullptr;
}

bool CSrb::ResultsSettled() const {
  return memory_ && (!outstanding_ || ReadSrbStatus(memory_->Srb()) != win::kSsPending);
}

}  // namespace tlx
