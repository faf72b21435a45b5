// The platform-neutral node of one logical unit of a device. It owns the
// implementation its platform calls for and keeps the unit status code in a
// time-limited cache, from which it derives the unit's Condition.
#ifndef TLXSCAN_LUN_SCSI_LUN_H
#define TLXSCAN_LUN_SCSI_LUN_H

#include <cstdint>
#include <memory>
#include <string>

#include "lun/cache_clock.h"

namespace tlx {

class CNtScsiLun;
class CScsiDisk;

class CScsiLun {
 public:
  // `deviceName` is the device through which the unit is opened, or null to
  // let the implementation find it.
  CScsiLun(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun,
           std::uint32_t ideFlag, const std::string* deviceName);
  ~CScsiLun();
  CScsiLun(const CScsiLun&) = delete;
  CScsiLun& operator=(const CScsiLun&) = delete;

  // False without an implementation.
  bool IsPresent() const;
  // Frees the implementation and with it the disk node.
  void Destroy();
  std::uint8_t GetLunNumber() const;

  // The unit status code through the cache: fetched on the first call, and
  // again once the cached code is as old as the configured life.
  std::uint8_t GetUnitStatus();
  // Maps the unit status code to a Condition and keeps it. Never broadcasts.
  std::uint8_t RollUpCondition();

  std::uint8_t GetDeviceType() const;
  const std::string& GetProductId() const;
  const std::string& GetRevision() const;
  const std::string& GetVendorId() const;
  const std::string& GetSerialNumber() const;
  // Fixed words 1 to 7 of the unit record.
  std::uint32_t GetFixedWord(int index) const;
  std::uint32_t GetBusWidth() const;
  std::uint32_t GetIeSupported() const;
  std::uint16_t GetIeSenseCode() const;
  std::uint32_t GetRemovable() const;
  // The disk node of a direct-access or optical-memory unit, else null.
  CScsiDisk* GetDisk() const;

  std::uint32_t GetIdeFlag() const { return ideFlag_; }
  std::uint8_t GetCondition() const { return condition_; }
  std::uint32_t GetMaxSecondsToCacheStatus() const { return statusClock_.life(); }
  // The Condition the unit query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

 private:
  std::unique_ptr<CNtScsiLun> nt_;
  std::uint32_t ideFlag_;
  std::uint8_t condition_ = 1;
  CacheClock statusClock_;
  std::uint8_t cachedStatus_ = 1;
  std::uint8_t lastReportedCondition_ = 1;
};

}  // namespace tlx

#endif  // TLXSCAN_LUN_SCSI_LUN_H
