// ASPI host adapter N on Windows 95/98/Me: found by a host adapter inquiry,
// recognised as an IDE channel by the prefix of its identifier, identified in
// the controller type table, with its single bus.
#ifndef TLXSCAN_CONTROLLER_ASPI_SCSI_CONTROLLER_H
#define TLXSCAN_CONTROLLER_ASPI_SCSI_CONTROLLER_H

#include <cstdint>
#include <memory>
#include <string_view>

#include "aspi/aspi_library.h"
#include "controller/controller_attributes.h"

namespace tlx {

class CAspiScsiController {
 public:
  explicit CAspiScsiController(std::uint8_t portNumber);
  ~CAspiScsiController();
  CAspiScsiController(const CAspiScsiController&) = delete;
  CAspiScsiController& operator=(const CAspiScsiController&) = delete;

  const ControllerAttributes& Attributes() const { return attributes_; }

  // The host adapters 0, 1, 2, ... up to the first whose inquiry fails, whose
  // identifier begins with `prefix`, ignoring case.
  std::uint32_t CountAdaptersWithPrefix(std::string_view prefix);

 private:
  // Inquires the host adapter, identifies it and adds its bus.
  void Identify();
  // Creates bus 0 and keeps it when it is present.
  void AddBus();

  ControllerAttributes attributes_;
  std::unique_ptr<CAspiLibrary> library_;
};

}  // namespace tlx

#endif  // TLXSCAN_CONTROLLER_ASPI_SCSI_CONTROLLER_H
