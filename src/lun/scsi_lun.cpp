#include "lun/scsi_lun.h"

#include <new>

#include "common/cache_config.h"
#include "common/platform_choice.h"
#include "disk/scsi_disk.h"
#include "lun/aspi_scsi_lun.h"
#include "lun/nt_scsi_lun.h"

namespace tlx {
namespace {

const LunAttributes kNoLun;

}  // namespace

CScsiLun::CScsiLun(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                   std::uint8_t lun, std::uint32_t ideFlag, const std::string* deviceName)
    : attributes_(&kNoLun), statusClock_(ReadCacheLifeSeconds(kStatusCacheLifeValue)) {
  // An implementation that cannot be allocated leaves the node absent.
  switch (ChoosePlatform()) {
    case PlatformFamily::kNt:
      nt_.reset(new (std::nothrow)
                    CNtScsiLun(portNumber, pathId, targetId, lun, ideFlag, deviceName));
      if (nt_) attributes_ = &nt_->Attributes();
      break;
    case PlatformFamily::kAspi:
      aspi_.reset(new (std::nothrow) CAspiScsiLun(portNumber, pathId, targetId, lun, ideFlag));
      if (aspi_) attributes_ = &aspi_->Attributes();
      break;
  }
}

CScsiLun::~CScsiLun() {
  Destroy();
}

void CScsiLun::Destroy() {
  attributes_ = &kNoLun;
  nt_.reset();
  aspi_.reset();
}

std::uint8_t CScsiLun::FetchUnitStatus() {
  if (nt_) return nt_->FetchUnitStatus();
  if (aspi_) return aspi_->FetchUnitStatus();
  return cachedStatus_;
}

std::uint8_t CScsiLun::GetUnitStatus() {
  if (statusClock_.FetchDue()) cachedStatus_ = FetchUnitStatus();
  return cachedStatus_;
}

std::uint8_t CScsiLun::RollUpCondition() {
  return UnitStatusToCondition(GetUnitStatus());
}

}  // namespace tlx
