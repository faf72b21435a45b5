// The execute-SCSI-command blocks of the five fixed commands this library
// sends through ASPI. Each clears the start of the caller's buffer, builds its
// CDB and transfers through a buffer of its own, which CopyResults copies into
// the caller's buffer: a request that completes after a time-out then never
// writes into memory the caller has reused.
#ifndef TLXSCAN_ASPI_SRB_COMMANDS_H
#define TLXSCAN_ASPI_SRB_COMMANDS_H

#include <cstdint>

#include "aspi/srb_exec.h"
#include "aspi/srb_records.h"
#include "scsi/scsi_commands.h"

namespace tlx {

// What every fixed command shares: SRB_POSTING | SRB_DIR_IN, 14 sense bytes
// into a 16-byte buffer of its own, no alignment mask.
class CSrbFixedCommand : public CSrbExecScsiCmd {
 public:
  // The sense bytes and statuses CopyResults stored.
  const ExecScsiParams& Params() const { return params_; }
  const std::uint8_t* Sense() const { return sense_; }
  static constexpr std::uint8_t kSenseLength = 14;

 protected:
  // Clears `cleared` bytes of `buffer` and prepares the block for `cdb`,
  // transferring `transferLength` bytes.
  CSrbFixedCommand(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun, std::uint8_t* buffer,
                   std::uint32_t cleared, std::uint32_t transferLength, const scsi::Cdb& cdb);

 private:
  ExecScsiParams params_{};
  std::uint8_t cdb_[16] = {};
  std::uint8_t sense_[16] = {};
};

// Any CDB, sent as the fixed commands send theirs: `length` bytes of the
// caller's buffer cleared and transferred.
class CSrbUnitCommand : public CSrbFixedCommand {
 public:
  CSrbUnitCommand(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun, std::uint8_t* buffer,
                  std::uint32_t length, const scsi::Cdb& cdb)
      : CSrbFixedCommand(haId, targetId, lun, buffer, length, length, cdb) {}
};

// INQUIRY, standard data; allocation length is the low byte of `length`.
class CSrbInquiry : public CSrbFixedCommand {
 public:
  CSrbInquiry(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun, std::uint8_t* buffer,
              std::uint32_t length);
};

// INQUIRY with EVPD, page 0x80 (Unit Serial Number).
class CSrbUnitSerialNumber : public CSrbFixedCommand {
 public:
  CSrbUnitSerialNumber(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                       std::uint8_t* buffer, std::uint32_t length);
};

// LOG SENSE, current cumulative values of page 0x2F (Informational
// Exceptions); transfers 10 bytes whatever the allocation length.
class CSrbLogSenseIE : public CSrbFixedCommand {
 public:
  CSrbLogSenseIE(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun, std::uint8_t* buffer,
                 std::uint32_t length);
};

// MODE SENSE(6), current values of page 0x1C (Informational Exceptions
// Control), allocation length 16; clears 24 bytes of the caller's buffer.
class CSrbModeSenseIE : public CSrbFixedCommand {
 public:
  CSrbModeSenseIE(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun, std::uint8_t* buffer,
                  std::uint32_t length);
};

// READ CAPACITY(10): 8 bytes; the length is not used.
class CSrbReadCapacity : public CSrbFixedCommand {
 public:
  CSrbReadCapacity(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun, std::uint8_t* buffer,
                   std::uint32_t length);
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_SRB_COMMANDS_H
