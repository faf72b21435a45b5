// The Windows NT implementation of a disk node. It opens the unit's physical
// drive, measures the disk from the drive geometry and finds the drive
// letters C to Z whose volumes lie on the disk, recognising a volume by the
// SCSI address behind it or by the serial number of the unit behind it.
#ifndef TLXSCAN_DISK_NT_SCSI_DISK_H
#define TLXSCAN_DISK_NT_SCSI_DISK_H

#include <cstdint>
#include <string>

#include "common/unit_address.h"
#include "disk/disk_attributes.h"

namespace tlx {

class CNtScsiDisk {
 public:
  CNtScsiDisk(const UnitAddress& address, const std::string* deviceName);
  CNtScsiDisk(const CNtScsiDisk&) = delete;
  CNtScsiDisk& operator=(const CNtScsiDisk&) = delete;

  // Measures the disk again and returns the size in units of 2^20 bytes: 0
  // when the geometry cannot be used, the last size when the drive cannot be
  // opened.
  std::uint32_t RefreshSize();

  const DiskAttributes& Attributes() const { return attributes_; }

 private:
  void MapDriveLetters();

  DiskAttributes attributes_;
  std::string deviceName_;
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
