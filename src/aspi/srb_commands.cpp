#include "aspi/srb_commands.h"

#include <cstring>

#include "platform/win_types.h"

namespace tlx {
namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kLogSense = 0x4D;
constexpr std::uint8_t kModeSense6 = 0x1A;
constexpr std::uint8_t kReadCapacity10 = 0x25;

constexpr std::uint8_t kEvpd = 0x01;
constexpr std::uint8_t kUnitSerialNumberPage = 0x80;
// Page control 01b (current cumulative values) with page 0x2F.
constexpr std::uint8_t kCumulativeInformationalExceptionsPage = 0x40 | 0x2F;
constexpr std::uint8_t kInformationalExceptionsControlPage = 0x1C;
constexpr std::uint8_t kModeSenseAllocationLength = 16;

constexpr std::uint32_t kLogSenseTransfer = 10;
constexpr std::uint32_t kModeSenseCleared = 24;
constexpr std::uint32_t kReadCapacityLength = 8;

// The LUN in bits 7 to 5 of CDB byte 1, as SCSI-2 units expect it.
std::uint8_t LunBits(std::uint8_t lun) {
  return static_cast<std::uint8_t>(lun << 5);
}

std::uint8_t LowByte(std::uint32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

CSrbFixedCommand::CSrbFixedCommand(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                                   std::uint8_t* buffer, std::uint32_t cleared,
                                   std::uint32_t transferLength, const Cdb& cdb,
                                   std::uint8_t cdbLength) {
  if (buffer && cleared > 0) std::memset(buffer, 0, cleared);
  std::memcpy(cdb_, cdb.data(), cdbLength);
  params_.haId = haId;
  params_.targetId = targetId;
  params_.lun = lun;
  params_.srbFlags = win::kSrbPosting | win::kSrbDirIn;
  params_.dataLength = transferLength;
  params_.dataBuffer = buffer;
  params_.cdbLength = cdbLength;
  params_.cdb = cdb_;
  params_.senseLength = kSenseLength;
  params_.senseBuffer = sense_;
  params_.alignmentMask = 0;
  PrepareWithOwnBuffer(params_);
}

CSrbInquiry::CSrbInquiry(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                         std::uint8_t* buffer, std::uint32_t length)
    : CSrbFixedCommand(haId, targetId, lun, buffer, length, length,
                       Cdb{kInquiry, LunBits(lun), 0, 0, LowByte(length), 0}, 6) {}

CSrbUnitSerialNumber::CSrbUnitSerialNumber(std::uint8_t haId, std::uint8_t targetId,
                                           std::uint8_t lun, std::uint8_t* buffer,
                                           std::uint32_t length)
    : CSrbFixedCommand(haId, targetId, lun, buffer, length, length,
                       Cdb{kInquiry, static_cast<std::uint8_t>(LunBits(lun) + kEvpd),
                           kUnitSerialNumberPage, 0, LowByte(length), 0},
                       6) {}

CSrbLogSenseIE::CSrbLogSenseIE(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                               std::uint8_t* buffer, std::uint32_t length)
    : CSrbFixedCommand(haId, targetId, lun, buffer, kLogSenseTransfer, kLogSenseTransfer,
                       Cdb{kLogSense, 0, kCumulativeInformationalExceptionsPage, 0, 0, 0, 0,
                           LowByte(length >> 8), LowByte(length), 0},
                       10) {}

CSrbModeSenseIE::CSrbModeSenseIE(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                                 std::uint8_t* buffer, std::uint32_t length)
    : CSrbFixedCommand(haId, targetId, lun, buffer, kModeSenseCleared, length & 0xFFFF,
                       Cdb{kModeSense6, 0, kInformationalExceptionsControlPage, 0,
                           kModeSenseAllocationLength, 0},
                       6) {}

CSrbReadCapacity::CSrbReadCapacity(std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun,
                                   std::uint8_t* buffer, std::uint32_t)
    : CSrbFixedCommand(haId, targetId, lun, buffer, kReadCapacityLength, kReadCapacityLength,
                       Cdb{kReadCapacity10, LunBits(lun), 0, 0, 0, 0, 0, 0, 0, 0}, 10) {}

}  // namespace tlx
