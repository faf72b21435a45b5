#include "controller/scsi_controller.h"

#include <new>

#include "bus/scsi_bus.h"
#include "controller/aspi_scsi_controller.h"
#include "controller/condition.h"
#include "controller/nt_scsi_controller.h"
#include "controller/platform_choice.h"

namespace tlx {
namespace {

const std::string kEmptyText;
const NodeList<CScsiBus> kNoBuses;

}  // namespace

CScsiController::CScsiController(std::uint8_t portNumber) {
  // An implementation that cannot be allocated leaves the node absent.
  if (ChoosePlatform() == PlatformFamily::kNt) {
    nt_.reset(new (std::nothrow) CNtScsiController(portNumber));
  } else {
    aspi_.reset(new (std::nothrow) CAspiScsiController(portNumber));
  }
  lastReportedCondition_ = condition_;
}

CScsiController::~CScsiController() {
  Destroy();
}

bool CScsiController::IsPresent() const {
  return (nt_ && nt_->IsPresent()) || (aspi_ && aspi_->IsPresent());
}

void CScsiController::Destroy() {
  nt_.reset();
  aspi_.reset();
}

std::uint8_t CScsiController::RollUpCondition() {
  std::uint8_t condition = ConditionFromStatus(GetStatus());
  condition_ = condition;
  for (const std::unique_ptr<CScsiBus>& bus : GetBusList()) {
    condition = WorseCondition(condition, bus->RollUpCondition());
  }
  condition_ = condition;
  return condition;
}

std::uint8_t CScsiController::GetPortNumber() const {
  return nt_ ? nt_->GetPortNumber() : aspi_ ? aspi_->GetPortNumber() : 0;
}
bool CScsiController::GetIdeFlag() const {
  return nt_ ? nt_->GetIdeFlag() : aspi_ && aspi_->GetIdeFlag();
}
std::uint8_t CScsiController::GetStatus() const {
  return nt_ ? nt_->GetStatus() : aspi_ ? aspi_->GetStatus() : 1;
}
const std::string& CScsiController::GetDriverName() const {
  return nt_ ? nt_->GetDriverName() : aspi_ ? aspi_->GetDriverName() : kEmptyText;
}
const std::string& CScsiController::GetDescription() const {
  return nt_ ? nt_->GetDescription() : aspi_ ? aspi_->GetDescription() : kEmptyText;
}
std::uint16_t CScsiController::GetReservedShort1() const {
  return nt_ ? nt_->GetReservedShort1() : aspi_ ? aspi_->GetReservedShort1() : 0;
}
std::uint16_t CScsiController::GetReservedShort2() const {
  return nt_ ? nt_->GetReservedShort2() : aspi_ ? aspi_->GetReservedShort2() : 0;
}
std::uint32_t CScsiController::GetReservedWord1() const {
  return nt_ ? nt_->GetReservedWord1() : aspi_ ? aspi_->GetReservedWord1() : 0;
}
std::uint32_t CScsiController::GetIoAddress() const {
  return nt_ ? nt_->GetIoAddress() : aspi_ ? aspi_->GetIoAddress() : 0;
}
std::uint8_t CScsiController::GetTypeCode() const {
  return nt_ ? nt_->GetTypeCode() : aspi_ ? aspi_->GetTypeCode() : 1;
}
std::uint8_t CScsiController::GetInterfaceType() const {
  return nt_ ? nt_->GetInterfaceType() : aspi_ ? aspi_->GetInterfaceType() : 1;
}
bool CScsiController::GetReservedWord2(std::uint32_t* value) const {
  return nt_ ? nt_->GetReservedWord2(value) : aspi_ && aspi_->GetReservedWord2(value);
}
std::uint8_t CScsiController::GetBusCount() const {
  return nt_ ? nt_->GetBusCount() : aspi_ ? aspi_->GetBusCount() : 0;
}
const std::string& CScsiController::GetReservedText1() const {
  return nt_ ? nt_->GetReservedText1() : aspi_ ? aspi_->GetReservedText1() : kEmptyText;
}
const std::string& CScsiController::GetReservedText2() const {
  return nt_ ? nt_->GetReservedText2() : aspi_ ? aspi_->GetReservedText2() : kEmptyText;
}
const std::string& CScsiController::GetReservedText3() const {
  return nt_ ? nt_->GetReservedText3() : aspi_ ? aspi_->GetReservedText3() : kEmptyText;
}
std::uint32_t CScsiController::GetAdapterScsiId() const {
  return nt_ ? nt_->GetAdapterScsiId() : aspi_ ? aspi_->GetAdapterScsiId() : 0;
}
std::uint8_t CScsiController::GetReservedByte() const {
  return nt_ ? nt_->GetReservedByte() : aspi_ ? aspi_->GetReservedByte() : 0;
}
const NodeList<CScsiBus>& CScsiController::GetBusList() const {
  return nt_ ? nt_->GetBusList() : aspi_ ? aspi_->GetBusList() : kNoBuses;
}

}  // namespace tlx
