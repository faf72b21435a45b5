// The bus of an ASPI host adapter: its devices are the target ids 0 to 15 that
// answer a device type request for LUN 0.
#ifndef TLXSCAN_BUS_ASPI_SCSI_BUS_H
#define TLXSCAN_BUS_ASPI_SCSI_BUS_H

#include <cstdint>
#include <memory>

#include "aspi/aspi_library.h"
#include "bus/bus_attributes.h"

namespace tlx {

class CAspiScsiBus {
 public:
  CAspiScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag);
  ~CAspiScsiBus();
  CAspiScsiBus(const CAspiScsiBus&) = delete;
  CAspiScsiBus& operator=(const CAspiScsiBus&) = delete;

  const BusAttributes& Attributes() const { return attributes_; }

 private:
  // Probes the target ids 0 to 15 with SC_GET_DEV_TYPE for LUN 0 and creates
  // a device for each that answers.
  void ScanDevices();

  BusAttributes attributes_;
  std::unique_ptr<CAspiLibrary> library_;
};

}  // namespace tlx

#endif  // TLXSCAN_BUS_ASPI_SCSI_BUS_H
