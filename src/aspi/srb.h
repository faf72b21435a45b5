// One ASPI request block (SRB) in the memory layout ASPI for Win32 defines,
// filled for one command from a record its caller supplies, and the copy of
// its results back into that record.
#ifndef TLXSCAN_ASPI_SRB_H
#define TLXSCAN_ASPI_SRB_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "aspi/srb_memory.h"
#include "platform/win_types.h"

namespace tlx {

class OutstandingSrbs;

class CSrb {
 public:
  virtual ~CSrb() = default;
  CSrb(const CSrb&) = delete;
  CSrb& operator=(const CSrb&) = delete;

  // Whether the block may be submitted.
  virtual bool IsReady() const { return true; }
  // Copies the SRB's results into the caller's record. Copies nothing while a
  // request that timed out may still be running.
  virtual void CopyResults() = 0;

  // The address handed to ASPI; null when the memory could not be allocated.
  std::uint8_t* GetSrb() { return memory_ ? memory_->Srb() : nullptr; }
  // The routine in SRB_PostProc, or null: the submission then polls.
  win::AspiPostProc GetCompletionRoutine() const { return completionRoutine_; }

  // After a time-out the manager may still complete the request, write into
  // the SRB and the transfer buffer, and call the completion routine: hands
  // them to `kept`, which frees them once the request is over. False when
  // `kept` cannot take them.
  bool KeepUntilCompleted(OutstandingSrbs& kept);

 protected:
  CSrb() = default;

  // Replaces the SRB memory with zero-filled memory for `srbSize` bytes and
  // drops the bounce allocation. False when it cannot be allocated.
  bool CreateMemory(std::size_t srbSize);
  // The SRB's bytes for reading results; empty without memory.
  const std::uint8_t* SrbBytes() const { return memory_ ? memory_->Srb() : nullptr; }
  std::size_t SrbCapacity() const { return memory_ ? memory_->SrbCapacity() : 0; }
  // False while a request that timed out may still be running.
  bool ResultsSettled() const;

  std::shared_ptr<SrbMemory> memory_;
  win::AspiPostProc completionRoutine_ = nullptr;
  // Holds the aligned transfer buffer when the caller's is not used.
  std::shared_ptr<std::uint8_t[]> bounce_;

 private:
  bool outstanding_ = false;
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_SRB_H
