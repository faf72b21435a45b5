#include "disk/scsi_disk.h"

#include <new>

#include "controller/platform_choice.h"
#include "disk/nt_scsi_disk.h"
#include "lun/cache_config.h"

namespace tlx {

CScsiDisk::CScsiDisk(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                     std::uint8_t lun, std::uint32_t ideFlag, const std::string* deviceName)
    : ideFlag_(ideFlag), sizeClock_(ReadCacheLifeSeconds(kSizeCacheLifeValue)) {
  // Windows 95/98/Me has no implementation here: the disk is then absent.
  if (ChoosePlatform() == PlatformFamily::kNt) {
    nt_.reset(new (std::nothrow)
                  CNtScsiDisk(portNumber, pathId, targetId, lun, ideFlag, deviceName));
  }
}

CScsiDisk::~CScsiDisk() {
  Destroy();
}

bool CScsiDisk::IsPresent() const {
  return nt_ && nt_->IsPresent();
}

void CScsiDisk::Destroy() {
  nt_.reset();
}

std::uint32_t CScsiDisk::GetSize() {
  if (sizeClock_.FetchDue() && nt_) cachedSize_ = nt_->RefreshSize();
  return cachedSize_;
}

std::uint32_t CScsiDisk::GetFixedWord(int index) const {
  return nt_ ? nt_->GetFixedWord(index) : 0xFFFFFFFFu;
}

std::uint32_t CScsiDisk::GetBytesPerSector() const {
  return nt_ ? nt_->GetBytesPerSector() : 0xFFFFFFFFu;
}

std::uint8_t CScsiDisk::GetFixedByte(int index) const {
  return nt_ ? nt_->GetFixedByte(index) : 0;
}

std::uint32_t CScsiDisk::GetDriveLetters() const {
  return nt_ ? nt_->GetDriveLetters() : 0;
}

}  // namespace tlx
