// The Windows 95/98/Me implementation of a disk node. It measures the disk
// with READ CAPACITY through ASPI, and finds its drive letters from the BIOS
// Int 13h unit the ASPI manager reports and the drive map VWIN32 gives for
// each drive.
#ifndef TLXSCAN_DISK_ASPI_SCSI_DISK_H
#define TLXSCAN_DISK_ASPI_SCSI_DISK_H

#include <cstdint>
#include <memory>

#include "aspi/aspi_library.h"
#include "common/unit_address.h"
#include "disk/disk_attributes.h"

namespace tlx {

class CAspiScsiDisk {
 public:
  explicit CAspiScsiDisk(const UnitAddress& address);
  ~CAspiScsiDisk();
  CAspiScsiDisk(const CAspiScsiDisk&) = delete;
  CAspiScsiDisk& operator=(const CAspiScsiDisk&) = delete;

  // Measures the disk again: the size in units of 2^20 bytes, 0 when READ
  // CAPACITY does not complete.
  std::uint32_t RefreshSize();

  const DiskAttributes& Attributes() const { return attributes_; }

 private:
  void MapDriveLetters();
  // The library, created again when its first creation failed; null when
  // that fails too.
  CAspiLibrary* Library();

  DiskAttributes attributes_;
  std::unique_ptr<CAspiLibrary> library_;
};

}  // namespace tlx

#endif  // TLXSCAN_DISK_ASPI_SCSI_DISK_H
