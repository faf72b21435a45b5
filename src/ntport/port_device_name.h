// The name of a SCSI port device: "\\.\scsi", the port number in decimal
// without leading zeros, ":" ("\\.\scsi2:", at most 12 characters).
#ifndef TLXSCAN_NTPORT_PORT_DEVICE_NAME_H
#define TLXSCAN_NTPORT_PORT_DEVICE_NAME_H

#include <cstdint>
#include <string>

namespace tlx {

std::string PortDeviceName(std::uint8_t portNumber);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_PORT_DEVICE_NAME_H
