/*
 * Submits request blocks to the ASPI manager and turns its asynchronous completion into a status
 * for the caller. When the manager answers pending, SendCommand either waits on the block's
 * semaphore, which PostRoutine releases, or polls the status byte if the block has no completion
 * routine. A request still pending after that is aborted, and its memory goes to the store of
 * outstanding SRBs, because the manager may still write to it.
 */
#include "aspi/aspi_library.h"

#include <cstring>
#include <memory>
#include <new>

#include "aspi/aspi_module.h"
#include "aspi/outstanding_srbs.h"
#include "aspi/srb.h"
#include "aspi/srb_memory.h"
#include "aspi/srb_status.h"
#include "platform/platform.h"

namespace tlx {
namespace {

// The area an abort request is built in.
constexpr std::size_t kAbortAreaSize = 128;

}  // namespace

void TLX_ASPI_CALL PostRoutine(void* srb) {
  if (srb == nullptr) return;
  const win::Handle semaphore = SemaphoreOfSrb(srb);
  if (semaphore != 0) platform::Current().ReleaseSemaphore(semaphore, 1);
}

CAspiLibrary::CAspiLibrary() {
  const AspiEntryPoints& entries = SharedAspiEntryPoints();
  sendCommand_ = entries.sendCommand;
}

CAspiLibrary::~CAspiLibrary() = default;

std::uint8_t CAspiLibrary::SendCommand(CSrb& block) {
  if (sendCommand_ == nullptr || !block.IsReady()) return SS_INVALID_CMD;
  std::uint8_t* const srb = block.GetSrb();
  if (srb == nullptr) return SS_INVALID_CMD;
  OutstandingSrbs& kept = TheOutstandingSrbs();
  kept.ReleaseCompleted();
  // A unit whose last request has not completed is not sent another; it
  // answers as that request did.
  if (kept.HoldsRequestFor(srb)) return SS_PENDING;

  const auto status = static_cast<std::uint8_t>(sendCommand_(srb) & 0xFF);
  if (status == SS_COMP) {
    block.CopyResults();
    return SS_COMP;
  }
  if (status != SS_PENDING) return status;
  if (block.GetCompletionRoutine() == nullptr) return PollForCompletion(block, srb);

  // Reset here because WaitForCompletion is virtual: an override that does not set the flag must
  // not inherit the signal of an earlier request.
  completionSignalled_ = false;
  const std::uint8_t final = WaitForCompletion(srb);
  // Unless the completion routine signalled, it may still run and read the
  // semaphore in front of the SRB.
  if (!completionSignalled_) block.KeepUntilCompleted(kept);
  return final;
}

std::uint8_t CAspiLibrary::PollForCompletion(CSrb& block, std::uint8_t* srb) {
  platform::Platform& os = platform::Current();
  const std::uint32_t start = os.GetTickCount();
  // The unsigned difference survives a wrap of the tick count: from 0xFFFFFF00 to 0x00000100 it is
  // 0x200, or 512 ms.
  for (std::uint32_t polls = 0;
       ReadSrbStatus(srb) == SS_PENDING && os.GetTickCount() - start < kPollWaitMs; ++polls) {
    os.Sleep(polls < kYieldingPolls ? 0 : 1);
  }
  // Read again, since the request may have finished after the loop's last look; this one value
  // decides both the cleanup and the result.
  const std::uint8_t status = ReadSrbStatus(srb);
  if (status == SS_PENDING) {
    AbortRequest(srb);
    block.KeepUntilCompleted(TheOutstandingSrbs());
    return SS_PENDING;
  }
  if (status == SS_COMP) block.CopyResults();
  return status;
}

std::uint8_t CAspiLibrary::WaitForCompletion(std::uint8_t* srb) {
  const std::uint32_t result =
      platform::Current().WaitForSingleObject(SemaphoreOfSrb(srb), kCompletionWaitMs);
  completionSignalled_ = result == win::kWaitObject0;
  // Read before the abort, so a request given up here returns SS_PENDING even if the abort changes
  // its status at once.
  const std::uint8_t status = ReadSrbStatus(srb);
  if (status == SS_PENDING) AbortRequest(srb);
  return status;
}

void CAspiLibrary::AbortRequest(std::uint8_t* srb) {
  if (sendCommand_ == nullptr) return;
  // Zero-filled, so the bytes behind the copied structure are 0. Without memory no abort is sent.
  std::unique_ptr<std::uint8_t[]> area(new (std::nothrow) std::uint8_t[kAbortAreaSize]());
  if (!area) return;
  win::SrbAbort abort{};
  abort.header.SRB_Cmd = win::kScAbortSrb;
  abort.header.SRB_HaId = srb[offsetof(win::SrbHeader, SRB_HaId)];
  abort.SRB_ToAbort = srb;
  std::memcpy(area.get(), &abort, sizeof abort);
  sendCommand_(area.get());
}

}  // namespace tlx
