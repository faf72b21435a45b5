/*
 * Forwards to whichever family implementation was made, and folds the Conditions of its buses into
 * one.
 */
#include "controller/scsi_controller.h"

#include <new>

#include "bus/scsi_bus.h"
#include "controller/aspi_scsi_controller.h"
#include "controller/nt_scsi_controller.h"

namespace tlx {

CScsiController::CScsiController(std::uint8_t portNumber)
    : family_([&] { return new (std::nothrow) CNtScsiController(portNumber); },
              [&] { return new (std::nothrow) CAspiScsiController(portNumber); }) {}

CScsiController::~CScsiController() {
  // After an explicit Destroy both implementations are already null, so nothing is freed twice.
  Destroy();
}

void CScsiController::Destroy() {
  family_.Destroy();
}

std::uint8_t CScsiController::RollUpCondition() {
  // A start of 1 with buses at 2 and 3 gives 3.
  std::uint8_t condition = ConditionFromStatus(family_.Attributes().status);
  for (const std::unique_ptr<CScsiBus>& bus : family_.Attributes().busList) {
    condition = WorseCondition(condition, bus->RollUpCondition());
  }
  return condition;
}

}  // namespace tlx
