/*
 * Forwards the work of a bus node to its FamilyNode, which is given one way to create the NT bus
 * and one for ASPI, and combines the conditions of the devices below.
 */
#include "bus/scsi_bus.h"

#include <new>

#include "bus/aspi_scsi_bus.h"
#include "bus/nt_scsi_bus.h"
#include "device/scsi_device.h"

namespace tlx {

CScsiBus::CScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
                   const std::string* portDeviceName)
    : family_(
          [&] {
            return new (std::nothrow) CNtScsiBus(portNumber, pathId, ideFlag, portDeviceName);
          },
          [&] { return new (std::nothrow) CAspiScsiBus(portNumber, pathId, ideFlag); }) {}

CScsiBus::~CScsiBus() {
  Destroy();
}

void CScsiBus::Destroy() {
  family_.Destroy();
}

std::uint8_t CScsiBus::RollUpCondition() {
  std::uint8_t condition = ConditionFromStatus(family_.Attributes().status);
  for (const std::unique_ptr<CScsiDevice>& device : family_.Attributes().deviceList) {
    // Called for every device, even once the worst condition is found, so each one rolls up its
    // own state.
    condition = WorseCondition(condition, device->RollUpCondition());
  }
  return condition;
}

}  // namespace tlx
