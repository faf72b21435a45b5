/*
 * Builds the SCSI requests that read inquiry data, serial number, log sense, mode sense and
 * capacity from a unit. The derived constructors only pick lengths and a CDB; CSrbFixedCommand
 * clears the caller's buffer, fills the parameters and passes them to PrepareWithOwnBuffer. The
 * lengths cleared, transferred and named in the CDB can differ.
 */
#include "aspi/srb_commands.h"

#include <cstring>

#include "platform/win_types.h"
#include "scsi/scsi_commands.h"

namespace tlx {
namespace {

constexpr std::uint32_t kLogSenseTransfer = 10;
constexpr std::uint32_t kModeSenseCleared = 24;
constexpr std::uint8_t kModeSenseAllocationLength = 16;
constexpr std::uint32_t kReadCapacityLength = 8;

std::uint8_t LowByte(std::uint32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

CSrbFixedCommand::CSrbFixedCommand(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                                   std::uint8_t* buffer, std::uint32_t cleared,
                                   std::uint32_t transferLength, const scsi::Cdb& cdb) {
  if (buffer && cleared > 0) std::memset(buffer, 0, cleared);
  // The argument is a temporary of the derived constructor, while the parameters hold a pointer,
  // so the bytes are copied into the object.
  std::memcpy(cdb_, cdb.data(), cdb.size());
  params_.haId = haId;
  params_.targetId = targetId;
  params_.lun = lun;
  params_.srbFlags = win::kSrbPosting | win::kSrbDirIn;
  params_.dataLength = transferLength;
  params_.dataBuffer = buffer;
  params_.cdbLength = static_cast<std::uint8_t>(cdb.size());
  params_.cdb = cdb_;
  params_.senseLength = kSenseLength;
  params_.senseBuffer = sense_;
  params_.alignmentMask = 0;
  PrepareWithOwnBuffer(params_);
}

// ASPI addresses the unit by SRB_Lun and also passes the LUN in CDB byte 1.
CSrbInquiry::CSrbInquiry(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                         std::uint8_t* buffer, std::uint32_t length)
    : CSrbFixedCommand(haId, targetId, lun, buffer, length, length,
                       scsi::StandardInquiryCdb(LowByte(length), lun)) {}

// The CDB gets only the low byte of `length`: 252 passes whole, but 256 would become 0 while the
// transfer length stays 256.
CSrbUnitSerialNumber::CSrbUnitSerialNumber(std::uint8_t haId, std::uint8_t targetId,
                                           std::uint8_t lun, std::uint8_t* buffer,
                                           std::uint32_t length)
    : CSrbFixedCommand(haId, targetId, lun, buffer, length, length,
                       scsi::UnitSerialNumberCdb(LowByte(length), lun)) {}

// The buffer must hold 10 bytes whatever `length` says; `length` goes only into the CDB, cut to 16
// bits.
CSrbLogSenseIE::CSrbLogSenseIE(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                               std::uint8_t* buffer, std::uint32_t length)
    : CSrbFixedCommand(haId, targetId, lun, buffer, kLogSenseTransfer, kLogSenseTransfer,
                       scsi::LogSenseIeCdb(static_cast<std::uint16_t>(length))) {}

// The buffer must hold 24 bytes even for a shorter `length`, which sets only the transfer length;
// the CDB asks for 16.
CSrbModeSenseIE::CSrbModeSenseIE(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                                 std::uint8_t* buffer, std::uint32_t length)
    : CSrbFixedCommand(haId, targetId, lun, buffer, kModeSenseCleared, length & 0xFFFF,
                       scsi::ModeSenseIeCdb(kModeSenseAllocationLength)) {}

// The length argument is ignored: the buffer must hold the 8 bytes cleared and transferred.
CSrbReadCapacity::CSrbReadCapacity(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                                   std::uint8_t* buffer, std::uint32_t)
    : CSrbFixedCommand(haId, targetId, lun, buffer, kReadCapacityLength, kReadCapacityLength,
                       scsi::ReadCapacityCdb(lun)) {}

}  // namespace tlx
