#include "bus/scsi_bus.h"

#include <new>

#include "bus/nt_scsi_bus.h"
#include "controller/condition.h"
#include "controller/platform_choice.h"
#include "device/scsi_device.h"

namespace tlx {
namespace {

const NodeList<CScsiDevice> kNoDevices;

}  // namespace

CScsiBus::CScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
                   const std::string* portDeviceName)
    : ideFlag_(ideFlag) {
  // An implementation that cannot be allocated leaves the node absent.
  if (ChoosePlatform() == PlatformFamily::kNt) {
    nt_.reset(new (std::nothrow) CNtScsiBus(portNumber, pathId, ideFlag, portDeviceName));
  }
  lastReportedCondition_ = condition_;
}

CScsiBus::~CScsiBus() {
  Destroy();
}

bool CScsiBus::IsPresent() const {
  return nt_ && nt_->IsPresent();
}

void CScsiBus::Destroy() {
  nt_.reset();
}

std::uint8_t CScsiBus::GetBusNumber() const {
  return nt_ ? nt_->GetBusNumber() : 0;
}

std::uint8_t CScsiBus::RollUpCondition() {
  std::uint8_t condition = ConditionFromStatus(GetStatus());
  condition_ = condition;
  for (const std::unique_ptr<CScsiDevice>& device : GetDeviceList()) {
    condition = WorseCondition(condition, device->RollUpCondition());
  }
  condition_ = condition;
  return condition;
}

std::uint8_t CScsiBus::GetStatus() const {
  return nt_ ? nt_->GetStatus() : 1;
}
std::uint8_t CScsiBus::GetInitiatorId() const {
  return nt_ ? nt_->GetInitiatorId() : 0xFF;
}
std::uint32_t CScsiBus::GetFixedWord1() const {
  return nt_ ? nt_->GetFixedWord1() : 0xFFFFFFFFu;
}
std::uint32_t CScsiBus::GetFixedWord2() const {
  return nt_ ? nt_->GetFixedWord2() : 0xFFFFFFFFu;
}
std::uint32_t CScsiBus::GetFixedWord3() const {
  return nt_ ? nt_->GetFixedWord3() : 0xFFFFFFFFu;
}
std::uint32_t CScsiBus::GetFixedWord4() const {
  return nt_ ? nt_->GetFixedWord4() : 1;
}
const NodeList<CScsiDevice>& CScsiBus::GetDeviceList() const {
  return nt_ ? nt_->GetDeviceList() : kNoDevices;
}

}  // namespace tlx
