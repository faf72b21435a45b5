// The device through which a unit at a SCSI address is opened: its physical
// drive for a direct-access or optical-memory unit, else its port device.
#ifndef TLXSCAN_NTPORT_UNIT_DEVICE_NAME_H
#define TLXSCAN_NTPORT_UNIT_DEVICE_NAME_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tlx {

// Returns the length of the name found, 0 when there is none: `name` stays as
// it was when the port's inquiry data cannot be read, and is emptied when the
// port does not list the unit or no physical drive carries it. Physical
// drives are tried from 0 up to the first that cannot be opened; a drive
// matches on port, path id, target id and LUN, so a unit on bus 1 does not
// take the drive of its twin on bus 0.
std::size_t BuildUnitDeviceName(std::string& name, std::uint8_t portNumber, std::uint8_t pathId,
                                std::uint8_t targetId, std::uint8_t lun);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_UNIT_DEVICE_NAME_H
