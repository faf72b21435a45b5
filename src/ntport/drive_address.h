// From a physical drive or volume handle to the SCSI address behind it: the
// port whose inquiry data the handle returns, then the path id, target and
// LUN the class driver fills into a pass-through request sent through the
// handle.
#ifndef TLXSCAN_NTPORT_DRIVE_ADDRESS_H
#define TLXSCAN_NTPORT_DRIVE_ADDRESS_H

#include <cstdint>

#include "platform/win_types.h"

namespace tlx {

// Tries ports 0, 1, 2, ... up to the first that cannot be opened; the first
// port whose inquiry data equal the handle's is the drive's. `portNumber`
// receives it, and `ideFlag` 1 when the port's registry entries name an IDE
// channel, else 0. Either may be null. False when no port matches.
bool FindPortOfDrive(win::Handle handle, std::uint8_t* portNumber, std::uint32_t* ideFlag);

// 0 with the port, path id, target id and LUN of the drive: the class driver
// puts its unit's address into a pass-through sent through the drive handle,
// whatever the request names. 1 with all four 0xFF when no port matches;
// otherwise the Win32 error of the failed pass-through (never 0), with
// `portNumber` set and the other three untouched.
std::uint32_t GetDriveScsiAddress(win::Handle handle, std::uint8_t* portNumber,
                                  std::uint8_t* pathId, std::uint8_t* targetId, std::uint8_t* lun);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_DRIVE_ADDRESS_H
