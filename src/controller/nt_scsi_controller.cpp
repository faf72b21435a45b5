/*
 * Builds one NT port's attributes in the constructor: registry identification first, then the open
 * that decides presence, then the bus count. Identification has to come first because the IDE test
 * takes the I/O address and driver name it stored.
 */
#include "controller/nt_scsi_controller.h"

#include <string>

#include "bus/scsi_bus.h"
#include "controller/controller_type_table.h"
#include "ntport/port_device_name.h"
#include "ntport/port_registry.h"
#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {

CNtScsiController::CNtScsiController(std::uint8_t portNumber) {
  attributes_.portNumber = portNumber;
  Identify();
  Discover();
  attributes_.busCount = static_cast<std::uint8_t>(attributes_.busList.size());
}

CNtScsiController::~CNtScsiController() {
  DestroyHeadFirst(attributes_.busList);
}

void CNtScsiController::Identify() {
  ControllerAttributes& a = attributes_;
  ReadPortRegistry(a.portNumber, &a.ioAddress, a.driverName, &a.interfaceType);
  if (const ControllerType* type = FindControllerType(a.driverName)) {
    a.description = type->description;
    a.typeCode = type->typeCode;
  }
  // Without a matching row the type code keeps its start value 1.
  if (a.description.empty()) a.description = kUnknownControllerDescription;
}

void CNtScsiController::Discover() {
  ControllerAttributes& a = attributes_;
  const std::string name = PortDeviceName(a.portNumber);
  platform::Platform& os = platform::Current();
  const win::Handle port =
      os.CreateFileA(name.c_str(), win::kGenericRead | win::kGenericWrite,
                     win::kFileShareRead | win::kFileShareWrite, win::kOpenExisting, 0);
  // Leaves `present` false and the bus list empty, so busCount becomes 0.
  if (port == win::kInvalidHandleValue) return;
  // The open only shows that the port exists; the bus sends the requests.
  os.CloseHandle(port);

  a.ideFlag = IsIdeChannel(a.ioAddress, a.driverName);
  AppendIfPresent(a.busList, a.portNumber, std::uint8_t{0}, a.ideFlag, &name);
  // Set even when the bus was not kept: a port that opens counts as present with busCount 0.
  a.present = true;
}

}  // namespace tlx
