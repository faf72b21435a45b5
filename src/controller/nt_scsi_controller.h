// SCSI port N of the Windows NT port driver: identified from the hardware
// registry and the controller type table, present when its port device opens,
// with the port's single bus.
#ifndef TLXSCAN_CONTROLLER_NT_SCSI_CONTROLLER_H
#define TLXSCAN_CONTROLLER_NT_SCSI_CONTROLLER_H

#include <cstdint>

#include "controller/controller_attributes.h"

namespace tlx {

class CNtScsiController {
 public:
  explicit CNtScsiController(std::uint8_t portNumber);
  ~CNtScsiController();
  CNtScsiController(const CNtScsiController&) = delete;
  CNtScsiController& operator=(const CNtScsiController&) = delete;

  const ControllerAttributes& Attributes() const { return attributes_; }

 private:
  // Reads the port's registry entries and looks its driver up in the
  // controller type table.
  void Identify();
  // Opens the port device to learn whether the port exists, then creates its bus.
  void Discover();

  ControllerAttributes attributes_;
};

}  // namespace tlx

#endif  // TLXSCAN_CONTROLLER_NT_SCSI_CONTROLLER_H
