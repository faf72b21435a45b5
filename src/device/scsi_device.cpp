/*
 * Forwards the device node's release and condition roll-up to the one implementation held in
 * family_, whose attributes carry the status and logical units found by discovery.
 */
#include "device/scsi_device.h"

#include <new>

#include "device/aspi_scsi_device.h"
#include "device/nt_scsi_device.h"
#include "lun/scsi_lun.h"

namespace tlx {

CScsiDevice::CScsiDevice(const UnitAddress& address, const std::string* portDeviceName)
    : family_([&] { return new (std::nothrow) CNtScsiDevice(address, portDeviceName); },
              [&] { return new (std::nothrow) CAspiScsiDevice(address); }) {}

CScsiDevice::~CScsiDevice() {
  Destroy();
}

void CScsiDevice::Destroy() {
  family_.Destroy();
}

std::uint8_t CScsiDevice::RollUpCondition() {
  std::uint8_t condition = UnitStatusToCondition(family_.Attributes().status);
  for (const std::unique_ptr<CScsiLun>& lun : family_.Attributes().lunList) {
    // Every unit's own roll-up runs, with no early exit; an empty list leaves the device's status
    // alone.
    condition = WorseCondition(condition, lun->RollUpCondition());
  }
  return condition;
}

}  // namespace tlx
