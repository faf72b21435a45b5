// The family-neutral node of one logical unit of a device. Its constructor chooses the family and
// creates that family's implementation (FamilyNode); the queries read what it found through
// Attributes(). The node keeps the unit status code in a time-limited cache, from which it derives
// the unit's Condition. Without an implementation the node holds the start values and is absent.
#ifndef TLXSCAN_LUN_SCSI_LUN_H
#define TLXSCAN_LUN_SCSI_LUN_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/cache_clock.h"
#include "common/condition.h"
#include "common/family_node.h"
#include "common/record_image.h"
#include "common/unit_address.h"
#include "lun/lun_attributes.h"
#include "tlxscan.h"

namespace tlx {

class CAspiScsiLun;
class CNtScsiLun;

class CScsiLun {
 public:
  // `deviceName` is the device through which the unit is opened, or null to
  // let the implementation find it.
  CScsiLun(const UnitAddress& address, const std::string* deviceName);
  ~CScsiLun();
  CScsiLun(const CScsiLun&) = delete;
  CScsiLun& operator=(const CScsiLun&) = delete;

  bool IsPresent() const { return family_.Attributes().present; }
  // Frees the implementation and with it the disk node.
  void Destroy();

  // The unit status code through the cache: fetched on the first call, and
  // again once the cached code is as old as the configured life.
  std::uint8_t GetUnitStatus();
  // Maps the unit status code to a Condition. Never broadcasts.
  std::uint8_t RollUpCondition();

  const LunAttributes& Attributes() const { return family_.Attributes(); }
  std::uint8_t GetLunNumber() const { return family_.Attributes().lun; }
  // The disk node of a direct-access or optical-memory unit, else null.
  CScsiDisk* GetDisk() const { return family_.Attributes().disk.get(); }

  // The Condition the unit query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

  // The bytes of the node's record that do not change after discovery.
  RecordImage<TLXSCAN_LUN_RECORD_SIZE>& Image() { return image_; }

 private:
  // A fresh code from the implementation; the cached code without one.
  std::uint8_t FetchUnitStatus();

  CacheClock statusClock_;
  std::uint8_t cachedStatus_ = kUnitStatusNoReport;
  std::uint8_t lastReportedCondition_ = kConditionOther;
  RecordImage<TLXSCAN_LUN_RECORD_SIZE> image_;
  FamilyNode<LunAttributes, CNtScsiLun, CAspiScsiLun> family_;
};

}  // namespace tlx

#endif  // TLXSCAN_LUN_SCSI_LUN_H
