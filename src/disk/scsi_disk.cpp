/*
 * Puts a time-limited size cache in front of the family's disk implementation; the other
 * attributes are read from the implementation directly.
 */
#include "disk/scsi_disk.h"

#include <new>

#include "common/cache_config.h"
#include "disk/aspi_scsi_disk.h"
#include "disk/nt_scsi_disk.h"

namespace tlx {

CScsiDisk::CScsiDisk(const UnitAddress& address, const std::string* deviceName)
    : sizeClock_(ReadCacheLifeSeconds(kSizeCacheLifeValue)),
      family_([&] { return new (std::nothrow) CNtScsiDisk(address, deviceName); },
              [&] { return new (std::nothrow) CAspiScsiDisk(address); }) {}

CScsiDisk::~CScsiDisk() {
  Destroy();
}

void CScsiDisk::Destroy() {
  family_.Destroy();
}

std::uint32_t CScsiDisk::RefreshSize() {
  // The cached size is the fallback when there is no implementation, so GetSize then stores back
  // the value it already had.
  return family_.Visit([](auto& implementation) { return implementation.RefreshSize(); },
                       cachedSize_);
}

std::uint32_t CScsiDisk::GetSize() {
  if (sizeClock_.FetchDue()) cachedSize_ = RefreshSize();
  return cachedSize_;
}

}  // namespace tlx
