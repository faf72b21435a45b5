/*
 * Runs one SCSI command by way of an aligned intermediate buffer and copies the results into a
 * reply. The direction argument is ignored because the requests built here read from the unit.
 */
#include "ntport/pass_through_transport.h"

#include <cstring>

namespace tlx {

scsi::UnitReply PassThroughTransport::Execute(const scsi::Cdb& cdb, scsi::DataDirection,
                                              std::uint8_t* data, std::uint32_t length) {
  scsi::UnitReply reply;
  RawBuffer raw;
  std::uint8_t* aligned = AllocAlignedBuffer(length, alignmentMask_, raw);
  if (aligned == nullptr) return reply;
  // Bytes the driver counts but did not write then read as zero.
  std::memset(aligned, 0, length);
  win::PassThroughDirectRequest request = MakePassThroughDirect(address_, cdb, aligned, length);
  if (!SendPassThroughDirect(handle_, request)) {
    reply.outcome = scsi::UnitOutcome::kFailed;
    return reply;
  }
  // Completed means the request went through; the unit may still have reported an error in
  // scsiStatus and the sense data.
  reply.outcome = scsi::UnitOutcome::kCompleted;
  reply.scsiStatus = request.sptd.ScsiStatus;
  const ByteReader returned = ReturnedData(request, aligned, length);
  reply.returned = static_cast<std::uint32_t>(returned.size());
  // Bytes of the caller's buffer beyond the returned count keep their old content.
  if (reply.returned > 0) std::memcpy(data, aligned, reply.returned);
  const std::uint8_t senseLength = request.sptd.SenseInfoLength < sizeof request.senseArea
                                       ? request.sptd.SenseInfoLength
                                       : sizeof request.senseArea;
  std::memcpy(reply.sense.data(), request.senseArea, senseLength);
  reply.senseLength = senseLength;
  return reply;
}

}  // namespace tlx
