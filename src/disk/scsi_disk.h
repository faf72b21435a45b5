// The family-neutral node of the disk behind a direct-access or optical-memory logical unit. Its
// constructor chooses the family and creates that family's implementation (FamilyNode); the queries
// read what it found through Attributes(), except the size, which the node keeps in a time-limited
// cache. Without an implementation the node holds the start values and is absent.
#ifndef TLXSCAN_DISK_SCSI_DISK_H
#define TLXSCAN_DISK_SCSI_DISK_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/cache_clock.h"
#include "common/family_node.h"
#include "common/record_image.h"
#include "common/unit_address.h"
#include "disk/disk_attributes.h"
#include "tlxscan.h"

namespace tlx {

class CAspiScsiDisk;
class CNtScsiDisk;

class CScsiDisk {
 public:
  // `deviceName` is the unit's physical drive, or null to let the
  // implementation find it.
  CScsiDisk(const UnitAddress& address, const std::string* deviceName);
  ~CScsiDisk();
  CScsiDisk(const CScsiDisk&) = delete;
  CScsiDisk& operator=(const CScsiDisk&) = delete;

  bool IsPresent() const { return family_.Attributes().present; }
  void Destroy();

  // The size in units of 2^20 bytes through the cache: measured again once
  // the cached size is as old as the configured life.
  std::uint32_t GetSize();

  const DiskAttributes& Attributes() const { return family_.Attributes(); }

  // The unit status code the disk query last broadcast.
  std::uint8_t& LastReportedStatus() { return lastReportedStatus_; }

  // The bytes of the node's record that do not change after discovery.
  RecordImage<TLXSCAN_DISK_RECORD_SIZE>& Image() { return image_; }

 private:
  // A fresh measurement from the implementation; the cached size without one.
  std::uint32_t RefreshSize();

  CacheClock sizeClock_;
  std::uint32_t cachedSize_ = 0;
  std::uint8_t lastReportedStatus_ = TLXSCAN_UNIT_STATUS_NO_REPORT;
  RecordImage<TLXSCAN_DISK_RECORD_SIZE> image_;
  FamilyNode<DiskAttributes, CNtScsiDisk, CAspiScsiDisk> family_;
};

}  // namespace tlx

#endif  // TLXSCAN_DISK_SCSI_DISK_H
