#include "bus/scsi_bus.h"

#include <new>

#include "bus/aspi_scsi_bus.h"
#include "bus/nt_scsi_bus.h"
#include "common/platform_choice.h"
#include "device/scsi_device.h"

namespace tlx {
namespace {

const BusAttributes kNoBus;

}  // namespace

CScsiBus::CScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
                   const std::string* portDeviceName)
    : attributes_(&kNoBus) {
  // An implementation that cannot be allocated leaves the node absent.
  switch (ChoosePlatform()) {
    case PlatformFamily::kNt:
      nt_.reset(new (std::nothrow) CNtScsiBus(portNumber, pathId, ideFlag, portDeviceName));
      if (nt_) attributes_ = &nt_->Attributes();
      break;
    case PlatformFamily::kAspi:
      aspi_.reset(new (std::nothrow) CAspiScsiBus(portNumber, pathId, ideFlag));
      if (aspi_) attributes_ = &aspi_->Attributes();
      break;
  }
}

CScsiBus::~CScsiBus() {
  Destroy();
}

void CScsiBus::Destroy() {
  attributes_ = &kNoBus;
  nt_.reset();
  aspi_.reset();
}

std::uint8_t CScsiBus::RollUpCondition() {
  std::uint8_t condition = ConditionFromStatus(attributes_->status);
  for (const std::unique_ptr<CScsiDevice>& device : attributes_->deviceList) {
    condition = WorseCondition(condition, device->RollUpCondition());
  }
  return condition;
}

}  // namespace tlx
