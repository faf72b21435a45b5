// The records request blocks are filled from and copy their results into.
#ifndef TLXSCAN_ASPI_SRB_RECORDS_H
#define TLXSCAN_ASPI_SRB_RECORDS_H

#include <cstdint>

namespace tlx {

// SC_HA_INQUIRY. The caller clears it and sets the host adapter number.
struct HostAdapterInfo {
  std::uint8_t haId;
  std::uint8_t scsiId;  // the adapter's own SCSI id
  // 16 bytes as the manager wrote them, then a NUL; bytes after a NUL are kept.
  char identifier[17];
};

// SC_GET_DEV_TYPE.
struct DeviceTypeRecord {
  std::uint8_t haId;
  std::uint8_t targetId;
  std::uint8_t lun;
  std::uint8_t deviceType;  // out
};

// SC_GET_DISK_INFO. Sectors come before heads here; the SRB has them the
// other way round.
struct DiskInfoRecord {
  std::uint8_t haId;
  std::uint8_t targetId;
  std::uint8_t lun;
  std::uint8_t driveFlags;  // out
  std::uint8_t int13Unit;   // out: the BIOS Int 13h drive number
  std::uint8_t sectors;     // out: preferred sectors per track
  std::uint8_t heads;       // out: preferred number of heads
};

// SC_EXEC_SCSI_CMD. The block always supplies its own completion routine.
struct ExecScsiParams {
  std::uint8_t haId;
  std::uint8_t targetId;
  std::uint8_t lun;
  std::uint8_t srbFlags;
  std::uint32_t dataLength;
  std::uint8_t* dataBuffer;
  std::uint8_t cdbLength;
  const std::uint8_t* cdb;
  std::uint8_t senseLength;
  std::uint8_t* senseBuffer;  // senseLength bytes, or null
  std::uint8_t haStatus;      // out
  std::uint8_t targetStatus;  // out
  std::uint16_t alignmentMask;
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_SRB_RECORDS_H
