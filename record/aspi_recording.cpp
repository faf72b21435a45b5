// The ASPI manager's two entry points as the recorder hands them out: each
// records the request block it is given and calls the manager's own. An
// execute request that returns pending is finished later by the manager; its
// results are read when its final status is seen (recording_platform.cpp).
#include <atomic>
#include <cstddef>
#include <cstring>

#include "aspi/srb_status.h"
#include "platform/byte_reader.h"
#include "recording_platform.h"

namespace tlx::record {
namespace {

// The manager's entry points are plain C functions without a context argument, so the recorder
// they report to has to be found through this one process-wide pointer.
std::atomic<RecordingPlatform*> activeRecorder{nullptr};

// Returns 0 once no recorder is set, because a caller may still hold this address after the
// recorder is gone.
std::uint32_t TLX_ASPI_CALL RecordedSupportInfo() {
  RecordingPlatform* recorder = activeRecorder.load();
  return recorder ? recorder->AspiSupportInfo() : 0;
}

std::uint32_t TLX_ASPI_CALL RecordedSendCommand(void* srb) {
  RecordingPlatform* recorder = activeRecorder.load();
  return recorder ? recorder->AspiSendCommand(srb) : win::kSsInvalidCmd;
}

// The bytes of a block of this command, as the interface lays it out.
std::size_t SrbSize(const std::uint8_t* srb) {
  // The command byte decides the length, so a block must really be as long as its command implies.
  // Commands without a case are copied as a bare header.
  switch (srb[offsetof(win::SrbHeader, SRB_Cmd)]) {
    case win::kScHaInquiry:
      return sizeof(win::SrbHaInquiry);
    case win::kScGetDevType:
      return sizeof(win::SrbGetDevType);
    case win::kScGetDiskInfo:
      return sizeof(win::SrbGetDiskInfo);
    case win::kScAbortSrb:
      return sizeof(win::SrbAbort);
    case win::kScExecScsiCmd:
      // The sense area lies behind the fixed part, so an execute block grows with its
      // SRB_SenseLen: a sense length of 14 adds 14 bytes plus kSrbSenseAreaExtra.
      return sizeof(win::SrbExecScsiCmd) + srb[offsetof(win::SrbExecScsiCmd, SRB_SenseLen)] +
             win::kSrbSenseAreaExtra;
    default:
      return sizeof(win::SrbHeader);
  }
}

Bytes CopySrb(const void* srb) {
  const auto* bytes = static_cast<const std::uint8_t*>(srb);
  return Bytes(bytes, bytes + SrbSize(bytes));
}

}  // namespace

win::ProcAddress RecordingSupportInfoEntry() {
  return reinterpret_cast<win::ProcAddress>(&RecordedSupportInfo);
}

win::ProcAddress RecordingSendCommandEntry() {
  return reinterpret_cast<win::ProcAddress>(&RecordedSendCommand);
}

void SetAspiRecorder(RecordingPlatform* recorder) {
  activeRecorder.store(recorder);
}

// Clears the pointer only if it still names this recorder, so destroying an older recorder leaves
// a newer one's registration in place.
void ForgetAspiRecorder(RecordingPlatform* recorder) {
  activeRecorder.compare_exchange_strong(recorder, nullptr);
}

// Call this only once the status is final and while both the block and its data buffer still
// exist, since it reads through the caller's pointers.
void ReadExecuteResults(const void* srb, ScsiCommand& command) {
  const auto* bytes = static_cast<const std::uint8_t*>(srb);
  const Bytes block = CopySrb(srb);
  const ByteReader reader(block.data(), block.size());
  command.completed = true;
  command.aspiStatus = ReadSrbStatus(bytes);
  command.hostStatus = reader.U8(offsetof(win::SrbExecScsiCmd, SRB_HaStat)).value_or(0);
  command.scsiStatus = reader.U8(offsetof(win::SrbExecScsiCmd, SRB_TargStat)).value_or(0);
  const std::uint8_t senseLength =
      reader.U8(offsetof(win::SrbExecScsiCmd, SRB_SenseLen)).value_or(0);
  // SRB_SenseLen is the size of the sense area, so the bytes are kept whatever the target status
  // was.
  const ByteReader sense = reader.Sub(sizeof(win::SrbExecScsiCmd), senseLength);
  command.sense.assign(sense.data(), sense.data() + sense.size());
  std::uint8_t* buffer = nullptr;
  std::memcpy(&buffer, bytes + offsetof(win::SrbExecScsiCmd, SRB_BufPointer), sizeof buffer);
  // Data is taken only for a read that completed without error. The length is the one asked for,
  // because no count of moved bytes is read from the block.
  if (buffer && command.dataIn && command.aspiStatus == win::kSsComp) {
    command.data.assign(buffer, buffer + command.transferLength);
  }
}

std::uint32_t RecordingPlatform::AspiSupportInfo() {
  Started call = Start("GetASPI32SupportInfo", {});
  const std::uint32_t info = supportInfo_ ? supportInfo_() : 0;
  call.exchange.code = info;
  call.exchange.result = info;
  // The second byte of the answer is the manager's status and the lowest the number of adapters:
  // 0x0102 means two adapters and SS_COMP.
  call.exchange.succeeded = ((info >> 8) & 0xFF) == win::kSsComp;
  if (!call.exchange.succeeded) call.exchange.error = (info >> 8) & 0xFF;
  Finish(std::move(call));
  return info;
}

std::uint32_t RecordingPlatform::AspiSendCommand(void* srb) {
  CollectCompletions(false);
  // A null block cannot be decoded, so it goes to the manager unrecorded; without a manager the
  // answer is an invalid command.
  if (!srb || !sendCommand_) return sendCommand_ ? sendCommand_(srb) : win::kSsInvalidCmd;
  const auto* bytes = static_cast<const std::uint8_t*>(srb);
  const win::SrbHeader header = [&] {
    win::SrbHeader h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
  }();
  Started call = Start("SendASPI32Command", "HA" + std::to_string(header.SRB_HaId));
  Exchange& exchange = call.exchange;
  exchange.code = header.SRB_Cmd;
  // The request is copied and decoded before it is sent, because the manager writes its results
  // into the same block.
  exchange.in = CopySrb(srb);
  const ByteReader request(exchange.in.data(), exchange.in.size());
  if (header.SRB_Cmd == win::kScExecScsiCmd) {
    ScsiCommand command;
    command.named.targetId = request.U8(offsetof(win::SrbExecScsiCmd, SRB_Target)).value_or(0);
    command.named.lun = request.U8(offsetof(win::SrbExecScsiCmd, SRB_Lun)).value_or(0);
    command.answered = command.named;
    const std::uint8_t cdbLength =
        request.U8(offsetof(win::SrbExecScsiCmd, SRB_CDBLen)).value_or(0);
    const ByteReader cdb =
        request.Sub(offsetof(win::SrbExecScsiCmd, CDBByte), cdbLength < 16 ? cdbLength : 16);
    command.cdb.assign(cdb.data(), cdb.data() + cdb.size());
    command.dataIn = (header.SRB_Flags & win::kSrbDirIn) != 0;
    command.transferLength = request.U32Le(offsetof(win::SrbExecScsiCmd, SRB_BufLen)).value_or(0);
    exchange.scsi = std::move(command);
  } else if (header.SRB_Cmd == win::kScAbortSrb) {
    // The block is dropped from pending_ before the abort is sent, so no later collection reads
    // it. Its exchange then keeps completed false.
    void* toAbort = nullptr;
    std::memcpy(&toAbort, bytes + offsetof(win::SrbAbort, SRB_ToAbort), sizeof toAbort);
    Lock lock(mutex_);
    // An aborted block may be finished or freed at any time from now on.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->srb == toAbort) {
        pending_.erase(it);
        break;
      }
    }
  }

  const std::uint32_t status = sendCommand_(srb);
  exchange.result = status;
  exchange.succeeded = status == win::kSsComp || status == win::kSsPending;
  if (!exchange.succeeded) exchange.error = status;
  // Only execute requests are followed up later; for other commands the block is copied at once,
  // whatever the status.
  const bool pending = status == win::kSsPending && header.SRB_Cmd == win::kScExecScsiCmd;
  if (!pending) {
    exchange.out = CopySrb(srb);
    if (exchange.scsi) ReadExecuteResults(srb, *exchange.scsi);
  }
  // Saved before the exchange is moved into Finish, as it is the only way to find it again.
  const std::uint64_t sequence = exchange.sequence;
  Finish(std::move(call));
  if (pending) {
    Lock lock(mutex_);
    // Other threads may have inserted exchanges since Finish, so the place is looked up by
    // sequence number, from the end where recent requests lie.
    for (std::size_t i = exchanges_.size(); i-- > 0;) {
      if (exchanges_[i].sequence == sequence) {
        // A posted completion may already have run; it is read now then.
        if (ReadSrbStatus(bytes) != win::kSsPending) {
          ReadExecuteResults(srb, *exchanges_[i].scsi);
          exchanges_[i].out = CopySrb(srb);
        } else {
          pending_.push_back({srb, i});
        }
        break;
      }
    }
  }
  return status;
}

}  // namespace tlx::record
