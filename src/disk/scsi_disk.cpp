#include "disk/scsi_disk.h"

#include <new>

#include "common/cache_config.h"
#include "common/platform_choice.h"
#include "disk/aspi_scsi_disk.h"
#include "disk/nt_scsi_disk.h"

namespace tlx {
namespace {

const DiskAttributes kNoDisk;

}  // namespace

CScsiDisk::CScsiDisk(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                     std::uint8_t lun, std::uint32_t ideFlag, const std::string* deviceName)
    : attributes_(&kNoDisk), sizeClock_(ReadCacheLifeSeconds(kSizeCacheLifeValue)) {
  // An implementation that cannot be allocated leaves the node absent.
  switch (ChoosePlatform()) {
    case PlatformFamily::kNt:
      nt_.reset(new (std::nothrow)
                    CNtScsiDisk(portNumber, pathId, targetId, lun, ideFlag, deviceName));
      if (nt_) attributes_ = &nt_->Attributes();
      break;
    case PlatformFamily::kAspi:
      aspi_.reset(new (std::nothrow) CAspiScsiDisk(portNumber, pathId, targetId, lun, ideFlag));
      if (aspi_) attributes_ = &aspi_->Attributes();
      break;
  }
}

CScsiDisk::~CScsiDisk() {
  Destroy();
}

void CScsiDisk::Destroy() {
  attributes_ = &kNoDisk;
  nt_.reset();
  aspi_.reset();
}

std::uint32_t CScsiDisk::RefreshSize() {
  if (nt_) return nt_->RefreshSize();
  if (aspi_) return aspi_->RefreshSize();
  return cachedSize_;
}

std::uint32_t CScsiDisk::GetSize() {
  if (sizeClock_.FetchDue()) cachedSize_ = RefreshSize();
  return cachedSize_;
}

}  // namespace tlx
