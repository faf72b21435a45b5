// The bus of an NT SCSI port: its devices are the target ids the port's
// inquiry data list on every bus of the port, each device with the path id
// of the bus it is on; the tree lists them all under this one bus.
#ifndef TLXSCAN_BUS_NT_SCSI_BUS_H
#define TLXSCAN_BUS_NT_SCSI_BUS_H

#include <cstdint>
#include <string>

#include "bus/bus_attributes.h"

namespace tlx {

class CNtScsiBus {
 public:
  CNtScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
             const std::string* portDeviceName);
  ~CNtScsiBus();
  CNtScsiBus(const CNtScsiBus&) = delete;
  CNtScsiBus& operator=(const CNtScsiBus&) = delete;

  const BusAttributes& Attributes() const { return attributes_; }

 private:
  // Reads the port's inquiry data and creates a device for each target id;
  // false when the port cannot be opened or the request fails.
  bool ScanDevices();

  BusAttributes attributes_;
  std::string portDeviceName_;
};

}  // namespace tlx

#endif  // TLXSCAN_BUS_NT_SCSI_BUS_H
