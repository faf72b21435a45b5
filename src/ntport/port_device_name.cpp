/*
 * Joins prefix, decimal number and colon; port 255 gives 12 characters, within the reserved 20.
 */
#include "ntport/port_device_name.h"

namespace tlx {

std::string PortDeviceName(std::uint8_t portNumber) {
  std::string name;
  name.reserve(20);
  name.assign("\\\\.\\scsi");
  name.append(std::to_string(portNumber));
  name.push_back(':');
  return name;
}

}  // namespace tlx
