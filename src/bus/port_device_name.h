// The name of a SCSI port device: "\\.\scsi", the port number in decimal
// without leading zeros, ":" ("\\.\scsi2:", at most 12 characters).
#ifndef TLXSCAN_BUS_PORT_DEVICE_NAME_H
#define TLXSCAN_BUS_PORT_DEVICE_NAME_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tlx {

// Sets `name` to the port device name of `portNumber` and returns its length;
// 0 counts as failure.
std::size_t BuildPortDeviceName(std::uint8_t portNumber, std::string& name);

}  // namespace tlx

#endif  // TLXSCAN_BUS_PORT_DEVICE_NAME_H
