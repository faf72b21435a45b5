#include "lun/scsi_lun.h"

#include <new>

#include "controller/condition.h"
#include "controller/platform_choice.h"
#include "lun/cache_config.h"
#include "lun/nt_scsi_lun.h"

namespace tlx {
namespace {

const std::string kNoText;

}  // namespace

CScsiLun::CScsiLun(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                   std::uint8_t lun, std::uint32_t ideFlag, const std::string* deviceName)
    : ideFlag_(ideFlag), statusClock_(ReadCacheLifeSeconds(kStatusCacheLifeValue)) {
  // Windows 95/98/Me has no implementation here: the unit is then absent.
  if (ChoosePlatform() == PlatformFamily::kNt) {
    nt_.reset(new (std::nothrow)
                  CNtScsiLun(portNumber, pathId, targetId, lun, ideFlag, deviceName));
  }
  lastReportedCondition_ = condition_;
}

CScsiLun::~CScsiLun() {
  Destroy();
}

bool CScsiLun::IsPresent() const {
  return nt_ && nt_->IsPresent();
}

void CScsiLun::Destroy() {
  nt_.reset();
}

std::uint8_t CScsiLun::GetLunNumber() const {
  return nt_ ? nt_->GetLunNumber() : 0;
}

std::uint8_t CScsiLun::GetUnitStatus() {
  if (statusClock_.FetchDue() && nt_) cachedStatus_ = nt_->FetchUnitStatus();
  return cachedStatus_;
}

std::uint8_t CScsiLun::RollUpCondition() {
  condition_ = UnitStatusToCondition(GetUnitStatus());
  return condition_;
}

std::uint8_t CScsiLun::GetDeviceType() const {
  return nt_ ? nt_->GetDeviceType() : 0;
}
const std::string& CScsiLun::GetProductId() const {
  return nt_ ? nt_->GetProductId() : kNoText;
}
const std::string& CScsiLun::GetRevision() const {
  return nt_ ? nt_->GetRevision() : kNoText;
}
const std::string& CScsiLun::GetVendorId() const {
  return nt_ ? nt_->GetVendorId() : kNoText;
}
const std::string& CScsiLun::GetSerialNumber() const {
  return nt_ ? nt_->GetSerialNumber() : kNoText;
}
std::uint32_t CScsiLun::GetFixedWord(int index) const {
  return nt_ ? nt_->GetFixedWord(index) : 0xFFFFFFFFu;
}
std::uint32_t CScsiLun::GetBusWidth() const {
  return nt_ ? nt_->GetBusWidth() : 1;
}
std::uint32_t CScsiLun::GetIeSupported() const {
  return nt_ ? nt_->GetIeSupported() : 0;
}
std::uint16_t CScsiLun::GetIeSenseCode() const {
  return nt_ ? nt_->GetIeSenseCode() : 0;
}
std::uint32_t CScsiLun::GetRemovable() const {
  return nt_ ? nt_->GetRemovable() : 0;
}
CScsiDisk* CScsiLun::GetDisk() const {
  return nt_ ? nt_->GetDisk() : nullptr;
}

}  // namespace tlx
