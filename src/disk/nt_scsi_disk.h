// The Windows NT implementation of a disk node. It opens the unit's physical
// drive, measures the disk from the drive geometry and finds the drive
// letters C to Z whose volumes lie on the disk, recognising a volume by the
// SCSI address behind it or by the serial number of the unit behind it.
#ifndef TLXSCAN_DISK_NT_SCSI_DISK_H
#define TLXSCAN_DISK_NT_SCSI_DISK_H

#include <array>
#include <cstdint>
#include <string>

namespace tlx {

class CNtScsiDisk {
 public:
  CNtScsiDisk(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun,
              std::uint32_t ideFlag, const std::string* deviceName);
  CNtScsiDisk(const CNtScsiDisk&) = delete;
  CNtScsiDisk& operator=(const CNtScsiDisk&) = delete;

  // Measures the disk again: the size in units of 2^20 bytes, 0 when the
  // geometry cannot be used, unchanged when the drive cannot be opened.
  std::uint32_t RefreshSize();

  bool IsPresent() const { return present_ != 0; }
  const std::string& GetDeviceName() const { return deviceName_; }
  std::uint32_t GetSizeMb() const { return sizeMB_; }
  // Fixed words 1 to 16; 0xFFFFFFFF.
  std::uint32_t GetFixedWord(int index) const;
  std::uint32_t GetBytesPerSector() const { return bytesPerSector_; }
  // Fixed bytes 1 to 4: 0, 0, 1, 1.
  std::uint8_t GetFixedByte(int index) const;
  std::uint32_t GetDriveLetters() const { return driveLetters_; }

 private:
  void Refresh();
  void MapDriveLetters();
  bool EnsureDeviceName();

  std::uint8_t portNumber_;
  std::uint8_t pathId_;
  std::uint8_t targetId_;
  std::uint8_t lun_;
  std::uint32_t present_ = 1;
  std::string deviceName_;
  std::uint32_t ideFlag_;
  std::uint32_t sizeMB_ = 0;
  std::array<std::uint32_t, 16> fixedWords_;
  std::uint32_t bytesPerSector_ = 0xFFFFFFFFu;
  std::array<std::uint8_t, 4> fixedBytes_ = {0, 0, 1, 1};
  std::uint32_t driveLetters_ = 0;
};

// The geometry's size in units of 2^20 bytes: BytesPerSector x
// SectorsPerTrack x TracksPerCylinder x Cylinders as a signed 64-bit product,
// shifted right by 20 with the sign, low 32 bits. A product beyond 64 bits
// wraps modulo 2^64 (two's complement) instead of being undefined, so a
// nonsensical geometry gives a defined but meaningless size.
std::uint32_t GeometrySizeMb(std::int64_t cylinders, std::uint32_t tracksPerCylinder,
                             std::uint32_t sectorsPerTrack, std::uint32_t bytesPerSector);

}  // namespace tlx

#endif  // TLXSCAN_DISK_NT_SCSI_DISK_H
