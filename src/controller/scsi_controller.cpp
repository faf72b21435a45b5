#include "controller/scsi_controller.h"

#include <new>

#include "bus/scsi_bus.h"
#include "common/platform_choice.h"
#include "controller/aspi_scsi_controller.h"
#include "controller/nt_scsi_controller.h"

namespace tlx {
namespace {

const ControllerAttributes kNoController;

}  // namespace

CScsiController::CScsiController(std::uint8_t portNumber) : attributes_(&kNoController) {
  // An implementation that cannot be allocated leaves the node absent.
  switch (ChoosePlatform()) {
    case PlatformFamily::kNt:
      nt_.reset(new (std::nothrow) CNtScsiController(portNumber));
      if (nt_) attributes_ = &nt_->Attributes();
      break;
    case PlatformFamily::kAspi:
      aspi_.reset(new (std::nothrow) CAspiScsiController(portNumber));
      if (aspi_) attributes_ = &aspi_->Attributes();
      break;
  }
}

CScsiController::~CScsiController() {
  Destroy();
}

void CScsiController::Destroy() {
  attributes_ = &kNoController;
  nt_.reset();
  aspi_.reset();
}

std::uint8_t CScsiController::RollUpCondition() {
  std::uint8_t condition = ConditionFromStatus(attributes_->status);
  for (const std::unique_ptr<CScsiBus>& bus : attributes_->busList) {
    condition = WorseCondition(condition, bus->RollUpCondition());
  }
  return condition;
}

}  // namespace tlx
