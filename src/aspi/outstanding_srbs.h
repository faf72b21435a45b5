// Request blocks whose request timed out. The ASPI manager may still complete
// such a request later: write its SRB, its sense area and its transfer
// buffer, and call the completion routine, which reads the semaphore in front
// of the SRB. Their memory is kept here until the request is over, or until
// the library is unloaded. At most kCapacity are kept; while that many are
// outstanding, nothing more is submitted.
//
// Used only under the registry lock and at process detach; the completion
// routine never touches it.
#ifndef TLXSCAN_ASPI_OUTSTANDING_SRBS_H
#define TLXSCAN_ASPI_OUTSTANDING_SRBS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "aspi/srb_memory.h"

namespace tlx {

class OutstandingSrbs {
 public:
  static constexpr std::size_t kCapacity = 32;
  // The longest CleanUpScsi waits, in all, for requests still running.
  static constexpr std::uint32_t kDrainWaitMs = 2000;

  // False when the store is full.
  bool Keep(std::shared_ptr<SrbMemory> memory, std::shared_ptr<std::uint8_t[]> transfer);
  std::size_t Size() const { return size_; }
  bool IsFull() const { return size_ == kCapacity; }

  // Releases the blocks whose request is over: the completion routine
  // signalled the semaphore, or, for a block without one, SRB_Status is
  // final. Does not wait.
  void ReleaseCompleted();
  // Waits at most kDrainWaitMs in all for the blocks still running, then
  // releases those that are over. A block whose status is final but whose
  // semaphore stayed unsignalled through the wait (its completion routine
  // could not release it) is over as well.
  void Drain();
  // At unload: releases every block.
  void ReleaseAll();

 private:
  struct Entry {
    std::shared_ptr<SrbMemory> memory;
    std::shared_ptr<std::uint8_t[]> transfer;
  };
  // Whether the entry's request is over; waits up to `waitMs` for its semaphore.
  static bool IsOver(const Entry& entry, std::uint32_t waitMs, bool* timedOut);
  void Remove(std::size_t index);

  std::array<Entry, kCapacity> entries_{};
  std::size_t size_ = 0;
};

// The one store of the process.
OutstandingSrbs& TheOutstandingSrbs();

}  // namespace tlx

#endif  // TLXSCAN_ASPI_OUTSTANDING_SRBS_H
