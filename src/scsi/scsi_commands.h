// The SCSI commands this library sends to units, by name: operation codes,
// the pages asked for and the command descriptor blocks built from them. Both
// the NT pass-through requests and the ASPI request blocks carry these CDBs.
#ifndef TLXSCAN_SCSI_SCSI_COMMANDS_H
#define TLXSCAN_SCSI_SCSI_COMMANDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace tlx::scsi {

inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kModeSense6 = 0x1A;
inline constexpr std::uint8_t kReadCapacity10 = 0x25;
inline constexpr std::uint8_t kLogSense = 0x4D;

inline constexpr std::uint8_t kUnitSerialNumberPage = 0x80;
inline constexpr std::uint8_t kInformationalExceptionsControlPage = 0x1C;
inline constexpr std::uint8_t kInformationalExceptionsLogPage = 0x2F;

// Peripheral device types that have a disk behind them.
inline constexpr std::uint8_t kDirectAccess = 0;
inline constexpr std::uint8_t kOpticalMemory = 7;

// A command descriptor block of at most 16 bytes; bytes past the 16th are
// left out.
class Cdb {
 public:
  Cdb(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
      if (length_ == bytes_.size()) break;
      bytes_[length_++] = byte;
    }
  }

  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return length_; }

 private:
  std::array<std::uint8_t, 16> bytes_{};
  std::size_t length_ = 0;
};

// `cdbLun` goes into bits 7 to 5 of byte 1 where the command has the field:
// ASPI passes the unit's LUN there, while an NT pass-through request
// addresses the unit itself and passes 0.
Cdb TestUnitReadyCdb();
Cdb StandardInquiryCdb(std::uint8_t allocationLength, std::uint8_t cdbLun);
Cdb UnitSerialNumberCdb(std::uint8_t allocationLength, std::uint8_t cdbLun);
Cdb ReadCapacityCdb(std::uint8_t cdbLun);
// MODE SENSE(6) of the current Informational Exceptions Control page.
Cdb ModeSenseIeCdb(std::uint8_t allocationLength);
// LOG SENSE of the Informational Exceptions page, current cumulative values.
Cdb LogSenseIeCdb(std::uint16_t allocationLength);

}  // namespace tlx::scsi

#endif  // TLXSCAN_SCSI_SCSI_COMMANDS_H
