// The platform-neutral node of the disk behind a direct-access or
// optical-memory logical unit. It owns the implementation its platform calls
// for and keeps the disk size in a time-limited cache; every other attribute
// is read straight from the implementation.
#ifndef TLXSCAN_DISK_SCSI_DISK_H
#define TLXSCAN_DISK_SCSI_DISK_H

#include <cstdint>
#include <memory>
#include <string>

#include "lun/cache_clock.h"

namespace tlx {

class CNtScsiDisk;

class CScsiDisk {
 public:
  // `deviceName` is the unit's physical drive, or null to let the
  // implementation find it.
  CScsiDisk(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun,
            std::uint32_t ideFlag, const std::string* deviceName);
  ~CScsiDisk();
  CScsiDisk(const CScsiDisk&) = delete;
  CScsiDisk& operator=(const CScsiDisk&) = delete;

  // False without an implementation.
  bool IsPresent() const;
  void Destroy();

  // The size in units of 2^20 bytes through the cache: measured again once
  // the cached size is as old as the configured life.
  std::uint32_t GetSize();

  // Fixed words 1 to 16 of the disk record.
  std::uint32_t GetFixedWord(int index) const;
  std::uint32_t GetBytesPerSector() const;
  // Fixed bytes 1 to 4 of the disk record.
  std::uint8_t GetFixedByte(int index) const;
  // Bit n for each drive letter A + n whose volume lies on the disk.
  std::uint32_t GetDriveLetters() const;

  std::uint32_t GetIdeFlag() const { return ideFlag_; }
  std::uint32_t GetMaxSecondsToCacheSize() const { return sizeClock_.life(); }
  // The unit status code the disk query last broadcast.
  std::uint8_t& LastReportedStatus() { return lastReportedStatus_; }

 private:
  std::unique_ptr<CNtScsiDisk> nt_;
  std::uint32_t ideFlag_;
  CacheClock sizeClock_;
  std::uint32_t cachedSize_ = 0;
  std::uint8_t lastReportedStatus_ = 1;
};

}  // namespace tlx

#endif  // TLXSCAN_DISK_SCSI_DISK_H
