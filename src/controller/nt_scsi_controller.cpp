#include "controller/nt_scsi_controller.h"

#include "bus/port_device_name.h"
#include "controller/controller_type_table.h"
#include "controller/port_registry.h"
#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {

CNtScsiController::CNtScsiController(std::uint8_t portNumber) : portNumber_(portNumber) {
  Identify();
  Discover();
  busCount_ = static_cast<std::uint8_t>(busList_.size());
}

CNtScsiController::~CNtScsiController() {
  DestroyHeadFirst(busList_);
}

void CNtScsiController::Identify() {
  status_ = 1;
  driverName_.clear();
  description_.clear();
  reservedShort1_ = 0;
  reservedShort2_ = 0;
  reservedWord1_ = 0;
  ioAddress_ = 0;
  typeCode_ = kUnknownControllerTypeCode;
  interfaceType_ = 1;
  reservedWord2_ = 0;
  busCount_ = static_cast<std::uint8_t>(busList_.size());
  reservedText1_.clear();
  reservedText2_.clear();
  reservedText3_.clear();
  adapterScsiId_ = 0;
  reservedByte_ = 0;

  ReadPortRegistry(portNumber_, &ioAddress_, driverName_, &interfaceType_);
  if (const ControllerType* type = FindControllerType(driverName_)) {
    description_ = type->description;
    typeCode_ = type->typeCode;
  }
  if (description_.empty()) description_ = kUnknownControllerDescription;
}

void CNtScsiController::Discover() {
  std::string name;
  if (BuildPortDeviceName(portNumber_, name) == 0) return;
  platform::Platform& os = platform::Current();
  const win::Handle port =
      os.CreateFileA(name.c_str(), win::kGenericRead | win::kGenericWrite,
                     win::kFileShareRead | win::kFileShareWrite, win::kOpenExisting, 0);
  if (port == win::kInvalidHandleValue) {
    present_ = false;
    return;
  }
  // The open only shows that the port exists; the bus sends the requests.
  os.CloseHandle(port);

  ideFlag_ = IsIdeChannel(ioAddress_, driverName_);
  AppendIfPresent(busList_, portNumber_, std::uint8_t{0}, ideFlag_, &name);
  present_ = true;
}

}  // namespace tlx
