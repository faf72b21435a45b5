/*
 * Builds an execute-SCSI-command SRB in the block's own memory and, once the request is over,
 * carries its results back to the caller's record. Both prepare calls run Build, which picks
 * either the caller's data buffer or a bounce buffer as the transfer address. CopyResults later
 * uses the remembered record and that address, so the ExecScsiParams and its buffers must stay
 * alive until then.
 */
#include "aspi/srb_exec.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "aspi/aspi_library.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"

namespace tlx {

void CSrbExecScsiCmd::Prepare(ExecScsiParams& params) {
  Build(params, false);
}

void CSrbExecScsiCmd::PrepareWithOwnBuffer(ExecScsiParams& params) {
  Build(params, true);
}

void CSrbExecScsiCmd::Build(ExecScsiParams& params, bool ownBuffer) {
  // Cleared first, so that an early return below leaves the block not ready and CopyResults
  // touches neither the record nor the buffers.
  ready_ = false;
  params_ = nullptr;
  transfer_ = nullptr;
  if (!CreateMemory(sizeof(win::SrbExecScsiCmd) + params.senseLength + win::kSrbSenseAreaExtra)) {
    return;
  }
  win::SrbExecScsiCmd srb{};
  if (params.cdbLength > sizeof srb.CDBByte) return;
  srb.header.SRB_Cmd = win::kScExecScsiCmd;
  srb.header.SRB_HaId = params.haId;
  srb.header.SRB_Flags = params.srbFlags;
  srb.SRB_Target = params.targetId;
  srb.SRB_Lun = params.lun;
  srb.SRB_BufLen = params.dataLength;
  srb.SRB_SenseLen = params.senseLength;

  const win::Handle semaphore = platform::Current().CreateSemaphoreA(0, 1);
  if (semaphore != 0) {
    // From here the block's memory owns the handle and closes it, even when a later step fails.
    memory_->SetSemaphore(semaphore);
    srb.SRB_PostProc = &PostRoutine;
    completionRoutine_ = &PostRoutine;
  } else {
    // Without a routine to call, a manager that honours SRB_POSTING would
    // call address 0; the request is polled instead.
    srb.header.SRB_Flags &= static_cast<std::uint8_t>(~win::kSrbPosting);
  }
  srb.SRB_CDBLen = params.cdbLength;
  if (params.cdb && params.cdbLength > 0) std::memcpy(srb.CDBByte, params.cdb, params.cdbLength);
  params_ = &params;

  // The rounding below works only for a mask of contiguous low bits, such as 3 for 4-byte
  // alignment; 0 accepts any address.
  const std::uintptr_t mask = params.alignmentMask;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(params.dataBuffer);
  if (ownBuffer || (address & mask) != 0) {
    // Rounding up clears the mask's bits and moves by at most `mask` bytes,
    // so the data length from there stays inside the allocation.
    const std::size_t size = std::size_t{params.dataLength} + mask;
    std::uint8_t* const raw = new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]();
    if (!raw) return;
    bounce_.reset(raw);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    // With mask 3 and raw at 0x1001, start + mask is 0x1004, so the transfer begins 3 bytes in.
    transfer_ = raw + (((start + mask) & ~mask) - start);
    if (params.dataBuffer && params.dataLength > 0) {
      std::memcpy(transfer_, params.dataBuffer, params.dataLength);
    }
  } else {
    transfer_ = params.dataBuffer;
  }
  srb.SRB_BufPointer = transfer_;
  std::memcpy(memory_->Srb(), &srb, sizeof srb);
  ready_ = true;
}

void CSrbExecScsiCmd::CopyResults() {
  if (!ready_ || !ResultsSettled()) return;
  const ByteReader srb(SrbBytes(), SrbCapacity());
  params_->haStatus = srb.U8(offsetof(win::SrbExecScsiCmd, SRB_HaStat)).value_or(0);
  params_->targetStatus = srb.U8(offsetof(win::SrbExecScsiCmd, SRB_TargStat)).value_or(0);
  const ByteReader sense = srb.Sub(sizeof(win::SrbExecScsiCmd), params_->senseLength);
  if (params_->senseBuffer && sense.size() > 0) {
    std::memcpy(params_->senseBuffer, sense.data(), sense.size());
  }
  // Equal pointers mean the transfer went straight into the caller's buffer.
  if (transfer_ != params_->dataBuffer && params_->dataBuffer && params_->dataLength > 0) {
    std::memcpy(params_->dataBuffer, transfer_, params_->dataLength);
  }
}

}  // namespace tlx
