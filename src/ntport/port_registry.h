// What the hardware registry records for a SCSI port: its driver and I/O
// address in the device map, its bus interface in the resource map.
#ifndef TLXSCAN_NTPORT_PORT_REGISTRY_H
#define TLXSCAN_NTPORT_PORT_REGISTRY_H

#include <cstdint>
#include <string>

namespace tlx {

// Reads "HARDWARE\DEVICEMAP\Scsi\Scsi Port N" ("Driver", "IOAddress") and, when
// `interfaceType` is given, the port's resource list under
// "HARDWARE\RESOURCEMAP\ScsiAdapter\<driver>". Every output that cannot be read
// keeps what it held; `ioAddress` and `interfaceType` may be null.
// `interfaceType` receives 1 other, 2 ISA, 3 EISA or 4 PCI.
void ReadPortRegistry(std::uint8_t portNumber, std::uint32_t* ioAddress, std::string& driverName,
                      std::uint8_t* interfaceType);

// True for the IDE channel addresses 0x1F0 and 0x170, and for the IDE port
// drivers "atapi", "ultra66" and "UniATA" (ignoring case). UniATA writes an
// "IOAddress" of 0 for channels it does not map at the legacy addresses (the
// secondary channel among them): the driver name alone makes those IDE
// channels.
bool IsIdeChannel(std::uint32_t ioAddress, const std::string& driverName);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_PORT_REGISTRY_H
