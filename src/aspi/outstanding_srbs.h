// Request blocks whose request timed out. The ASPI manager may still complete
// such a request later: write its SRB, its sense area and its transfer
// buffer, and call the completion routine, which reads the semaphore in front
// of the SRB. Their memory is kept here until the request is over.
//
// While a unit (or, for a host adapter inquiry, an adapter) has a request of
// one kind kept here, it is sent no other of that kind: a unit that hangs
// holds at most one block of each kind, so what is kept is bounded by the
// number of units and adapters, and no unit's requests wait on another's.
//
// Used only under the registry lock and at process detach; the completion
// routine never touches it.
#ifndef TLXSCAN_ASPI_OUTSTANDING_SRBS_H
#define TLXSCAN_ASPI_OUTSTANDING_SRBS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "aspi/srb_memory.h"

namespace tlx {

class OutstandingSrbs {
 public:
  // The longest CleanUpScsi waits, in all, for requests still running, on
  // GetTickCount, and the longest slice it waits in at a time.
  static constexpr std::uint32_t kDrainWaitMs = 2000;
  static constexpr std::uint32_t kDrainSliceMs = 250;

  // Keeps the block of a request that may still complete. False when the
  // entry cannot be allocated.
  bool Keep(std::shared_ptr<SrbMemory> memory, std::shared_ptr<std::uint8_t[]> transfer);
  std::size_t Size() const { return entries_.size(); }

  // Whether the unit or adapter `srb` is addressed to has a request kept here
  // that the manager has not completed.
  bool HoldsRequestFor(const std::uint8_t* srb) const;

  // Releases the blocks whose request is over: the completion routine
  // signalled the semaphore, or, for a block without one, SRB_Status is
  // final. Does not wait.
  void ReleaseCompleted();
  // Waits at most kDrainWaitMs in all for the blocks still running and
  // releases those that are over. A block with a semaphore is over only once
  // it is signalled: the manager writes the final status before it calls the
  // completion routine, which still reads the block.
  void Drain();
  // At the last detach: releases the blocks that are over and leaves the
  // others allocated, for the manager that may still write them; the store
  // is empty afterwards.
  void GiveUp();

 private:
  struct Entry {
    std::shared_ptr<SrbMemory> memory;
    std::shared_ptr<std::uint8_t[]> transfer;
    std::uint32_t unit = 0;
  };
  // Whether the entry's request is over; waits up to `waitMs` for its semaphore.
  static bool IsOver(const Entry& entry, std::uint32_t waitMs);
  // Removes the entries that are over, looking without waiting.
  void RemoveOver();

  std::vector<Entry> entries_;
};

// The one store of the process.
OutstandingSrbs& TheOutstandingSrbs();

}  // namespace tlx

#endif  // TLXSCAN_ASPI_OUTSTANDING_SRBS_H
