#include "aspi/srb_transport.h"

#include <cstring>

#include "aspi/aspi_library.h"
#include "aspi/srb_commands.h"

namespace tlx {

scsi::UnitReply SrbTransport::Execute(const scsi::Cdb& cdb, scsi::DataDirection, std::uint8_t* data,
                                      std::uint32_t length) {
  scsi::UnitReply reply;
  CSrbUnitCommand block(haId_, targetId_, lun_, data, length, cdb);
  if (!library_) return reply;
  const std::uint8_t status = library_->SendCommand(block);
  // Copied whatever the status; nothing is copied while a request that
  // timed out may still be running.
  block.CopyResults();
  reply.outcome = status == SS_COMP ? scsi::UnitOutcome::kCompleted : scsi::UnitOutcome::kFailed;
  reply.scsiStatus = block.Params().targetStatus;
  std::memcpy(reply.sense.data(), block.Sense(), CSrbFixedCommand::kSenseLength);
  reply.senseLength = CSrbFixedCommand::kSenseLength;
  reply.returned = length;
  return reply;
}

}  // namespace tlx
