#include "device/scsi_device.h"

#include <new>

#include "common/platform_choice.h"
#include "device/aspi_scsi_device.h"
#include "device/nt_scsi_device.h"
#include "lun/scsi_lun.h"

namespace tlx {
namespace {

const DeviceAttributes kNoDevice;

}  // namespace

CScsiDevice::CScsiDevice(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                         bool ideFlag, const std::string* portDeviceName)
    : attributes_(&kNoDevice) {
  // An implementation that cannot be allocated leaves the node absent.
  switch (ChoosePlatform()) {
    case PlatformFamily::kNt:
      nt_.reset(new (std::nothrow)
                    CNtScsiDevice(portNumber, pathId, targetId, ideFlag, portDeviceName));
      if (nt_) attributes_ = &nt_->Attributes();
      break;
    case PlatformFamily::kAspi:
      aspi_.reset(new (std::nothrow) CAspiScsiDevice(portNumber, pathId, targetId, ideFlag));
      if (aspi_) attributes_ = &aspi_->Attributes();
      break;
  }
}

CScsiDevice::~CScsiDevice() {
  Destroy();
}

void CScsiDevice::Destroy() {
  attributes_ = &kNoDevice;
  nt_.reset();
  aspi_.reset();
}

std::uint8_t CScsiDevice::RollUpCondition() {
  std::uint8_t condition = UnitStatusToCondition(attributes_->status);
  for (const std::unique_ptr<CScsiLun>& lun : attributes_->lunList) {
    condition = WorseCondition(condition, lun->RollUpCondition());
  }
  return condition;
}

}  // namespace tlx
