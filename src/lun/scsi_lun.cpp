/*
 * Passes status requests to the implementation in family_ and reuses the last code for the life
 * statusClock_ was given. RollUpCondition goes through the same cache, so it too may poll the
 * unit.
 */
#include "lun/scsi_lun.h"

#include <new>

#include "common/cache_config.h"
#include "disk/scsi_disk.h"
#include "lun/aspi_scsi_lun.h"
#include "lun/nt_scsi_lun.h"

namespace tlx {

CScsiLun::CScsiLun(const UnitAddress& address, const std::string* deviceName)
    : statusClock_(ReadCacheLifeSeconds(kStatusCacheLifeValue)),
      family_([&] { return new (std::nothrow) CNtScsiLun(address, deviceName); },
              [&] { return new (std::nothrow) CAspiScsiLun(address); }) {}

CScsiLun::~CScsiLun() {
  Destroy();
}

void CScsiLun::Destroy() {
  family_.Destroy();
}

std::uint8_t CScsiLun::FetchUnitStatus() {
  return family_.Visit([](auto& implementation) { return implementation.FetchUnitStatus(); },
                       cachedStatus_);
}

std::uint8_t CScsiLun::GetUnitStatus() {
  // FetchDue restarts the life before the fetch runs, so a poll that learns nothing is not
  // repeated until that life is over.
  if (statusClock_.FetchDue()) cachedStatus_ = FetchUnitStatus();
  return cachedStatus_;
}

std::uint8_t CScsiLun::RollUpCondition() {
  return UnitStatusToCondition(GetUnitStatus());
}

}  // namespace tlx
