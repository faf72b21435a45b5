// The pass-through request that carries one SCSI command to a unit, in its
// two forms: SCSI_PASS_THROUGH (data after the request) and
// SCSI_PASS_THROUGH_DIRECT (data in the caller's buffer). Every request reads
// from the unit, allows 32 bytes of sense data after the request and times
// out after 2 seconds.
#ifndef TLXSCAN_NTPORT_PASS_THROUGH_H
#define TLXSCAN_NTPORT_PASS_THROUGH_H

#include <cstdint>
#include "platform/byte_reader.h"
#include "platform/win_types.h"
#include "scsi/scsi_commands.h"

namespace tlx {

struct ScsiAddress {
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
};

// A cleared SCSI_PASS_THROUGH without data: DataBufferOffset points past the
// request, DataTransferLength is 0.
win::PassThroughRequest MakePassThrough(const ScsiAddress& address, const scsi::Cdb& cdb);

// A cleared SCSI_PASS_THROUGH_DIRECT that reads `dataLength` bytes into `data`.
win::PassThroughDirectRequest MakePassThroughDirect(const ScsiAddress& address,
                                                    const scsi::Cdb& cdb, void* data,
                                                    std::uint32_t dataLength);

// IOCTL_SCSI_PASS_THROUGH: the request in, the request with its sense area out.
bool SendPassThrough(win::Handle handle, win::PassThroughRequest& request);

// IOCTL_SCSI_PASS_THROUGH_DIRECT: the whole request in and out.
bool SendPassThroughDirect(win::Handle handle, win::PassThroughDirectRequest& request);

// The bytes of `data` (`size` bytes) that a sent request says came back: the
// port driver reports the count in DataTransferLength.
ByteReader ReturnedData(const win::PassThroughDirectRequest& request, const std::uint8_t* data,
                        std::uint32_t size);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_PASS_THROUGH_H
