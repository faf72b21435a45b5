// From a physical drive or volume handle to the SCSI address behind it: the
// port whose inquiry data the handle returns, then the path id, target and
// LUN the class driver fills into a pass-through request sent through the
// handle. A class driver that does not pass the inquiry-data request on to
// its port is asked for its unit's address instead.
#ifndef TLXSCAN_NTPORT_DRIVE_ADDRESS_H
#define TLXSCAN_NTPORT_DRIVE_ADDRESS_H

#include <cstdint>
#include <optional>

#include "ntport/pass_through.h"
#include "platform/win_types.h"

namespace tlx {

// The unit behind a drive or volume handle: its port, and the path id, target
// id and LUN the port driver filled into a pass-through sent through it.
struct DriveAddress {
  std::uint8_t portNumber = 0xFF;
  ScsiAddress unit;
};

// The SCSI_ADDRESS of an IOCTL_SCSI_GET_ADDRESS reply of `size` bytes;
// nothing when the reply is shorter than the structure.
std::optional<DriveAddress> ParseScsiAddress(const std::uint8_t* reply, std::uint32_t size);

// Tries ports 0, 1, 2, ... up to the first that cannot be opened; the first
// port whose inquiry data equal the handle's is the drive's. When that finds
// no port (the handle's own inquiry-data request fails, or no port returns the
// same data), the handle is asked for its unit's address
// (IOCTL_SCSI_GET_ADDRESS, which class drivers answer from Windows NT 4.0 on),
// and the port it names is the drive's; `ownAddress`, when given, then
// receives the rest of that address (it is left empty otherwise).
// `portNumber` receives the port, and `ideFlag` 1 when the port's registry
// entries name an IDE channel, else 0. Either may be null. False when neither
// way finds a port.
bool FindPortOfDrive(win::Handle handle, std::uint8_t* portNumber, std::uint32_t* ideFlag,
                     std::optional<ScsiAddress>* ownAddress = nullptr);

// The port of the handle, as FindPortOfDrive finds it, and the address a
// TEST UNIT READY through the handle comes back with (or, when the port came
// from the handle's own address, that address, with nothing sent); results as
// GetDriveScsiAddress's.
std::uint32_t ReadDriveAddress(win::Handle handle, DriveAddress* address);

// The TEST UNIT READY half of it, for a handle whose port is known already:
// fills `unit` and returns 0, or returns the Win32 error of the failed
// pass-through with `unit` untouched.
std::uint32_t ReadUnitAddress(win::Handle handle, ScsiAddress* unit);

// 0 with the port, path id, target id and LUN of the drive: the class driver
// puts its unit's address into a pass-through sent through the drive handle,
// whatever the request names. 1 with all four 0xFF when no port matches;
// otherwise the Win32 error of the failed pass-through (never 0), with
// `portNumber` set and the other three untouched.
std::uint32_t GetDriveScsiAddress(win::Handle handle, std::uint8_t* portNumber,
                                  std::uint8_t* pathId, std::uint8_t* targetId, std::uint8_t* lun);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_DRIVE_ADDRESS_H
