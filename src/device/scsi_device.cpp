#include "device/scsi_device.h"

#include <new>

#include "controller/condition.h"
#include "controller/platform_choice.h"
#include "device/nt_scsi_device.h"

namespace tlx {
namespace {

const NodeList<CScsiLun> kNoLuns;

}  // namespace

CScsiDevice::CScsiDevice(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                         bool ideFlag, const std::string* portDeviceName)
    : ideFlag_(ideFlag) {
  // An implementation that cannot be allocated leaves the node absent.
  if (ChoosePlatform() == PlatformFamily::kNt) {
    nt_.reset(new (std::nothrow)
                  CNtScsiDevice(portNumber, pathId, targetId, ideFlag, portDeviceName));
  }
  lastReportedCondition_ = condition_;
}

CScsiDevice::~CScsiDevice() {
  Destroy();
}

bool CScsiDevice::IsPresent() const {
  return nt_ && nt_->IsPresent();
}

void CScsiDevice::Destroy() {
  nt_.reset();
}

std::uint8_t CScsiDevice::GetTargetId() const {
  return nt_ ? nt_->GetTargetId() : 0;
}

std::uint8_t CScsiDevice::RollUpCondition() {
  std::uint8_t condition = UnitStatusToCondition(GetStatus());
  condition_ = condition;
  for (const std::unique_ptr<CScsiLun>& lun : GetLunList()) {
    condition = WorseCondition(condition, lun->RollUpCondition());
  }
  condition_ = condition;
  return condition;
}

std::uint8_t CScsiDevice::GetStatus() const {
  return nt_ ? nt_->GetStatus() : 1;
}
std::uint8_t CScsiDevice::GetFixedByte1() const {
  return nt_ ? nt_->GetFixedByte1() : 1;
}
std::uint8_t CScsiDevice::GetFixedByte2() const {
  return nt_ ? nt_->GetFixedByte2() : 1;
}
std::uint32_t CScsiDevice::GetFixedWord(std::size_t index) const {
  return nt_ ? nt_->GetFixedWord(index) : 0xFFFFFFFFu;
}
const NodeList<CScsiLun>& CScsiDevice::GetLunList() const {
  return nt_ ? nt_->GetLunList() : kNoLuns;
}

}  // namespace tlx
