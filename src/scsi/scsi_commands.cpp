/*
 * Builds the byte sequences of the SCSI commands as Cdb values and sends nothing itself. The
 * number of bytes listed sets the block's length, 6 or 10 here, so the trailing zeros are part of
 * the command and must stay.
 */
#include "scsi/scsi_commands.h"

namespace tlx::scsi {
namespace {

constexpr std::uint8_t kEvpd = 0x01;
// LOG SENSE byte 2: page control 01b in bits 7 and 6, the page code below.
constexpr std::uint8_t kCumulativeValues = 0x40;

// Shifts the LUN into bits 7 to 5, so 3 becomes 0x60. Higher bits are lost in the cast: 9 gives
// 0x20, the same as 1.
std::uint8_t LunField(std::uint8_t cdbLun) {
  return static_cast<std::uint8_t>(cdbLun << 5);
}

}  // namespace

Cdb TestUnitReadyCdb() {
  return Cdb{kTestUnitReady, 0x00, 0x00, 0x00, 0x00, 0x00};
}

Cdb StandardInquiryCdb(std::uint8_t allocationLength, std::uint8_t cdbLun) {
  return Cdb{kInquiry, LunField(cdbLun), 0x00, 0x00, allocationLength, 0x00};
}

Cdb UnitSerialNumberCdb(std::uint8_t allocationLength, std::uint8_t cdbLun) {
  const std::uint8_t evpd = static_cast<std::uint8_t>(LunField(cdbLun) | kEvpd);
  return Cdb{kInquiry, evpd, kUnitSerialNumberPage, 0x00, allocationLength, 0x00};
}

Cdb ReadCapacityCdb(std::uint8_t cdbLun) {
  return Cdb{kReadCapacity10, LunField(cdbLun), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

Cdb ModeSenseIeCdb(std::uint8_t allocationLength) {
  return Cdb{kModeSense6, 0x00, kInformationalExceptionsControlPage, 0x00, allocationLength, 0x00};
}

Cdb LogSenseIeCdb(std::uint16_t allocationLength) {
  constexpr std::uint8_t kPage = kCumulativeValues | kInformationalExceptionsLogPage;
  // The length goes out high byte first: 0x0102 becomes 01 in byte 7 and 02 in byte 8.
  const std::uint8_t high = static_cast<std::uint8_t>(allocationLength >> 8);
  const std::uint8_t low = static_cast<std::uint8_t>(allocationLength);
  return Cdb{kLogSense, 0x00, kPage, 0x00, 0x00, 0x00, 0x00, high, low, 0x00};
}

}  // namespace tlx::scsi
