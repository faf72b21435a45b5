// The drive letters that lie on a BIOS Int 13h unit, from the DOS generic
// IOCTL Get Drive Map Info through VWIN32 (Windows 95/98/Me).
#ifndef TLXSCAN_DISK_DRIVE_MAP_H
#define TLXSCAN_DISK_DRIVE_MAP_H

#include <cstdint>

namespace tlx {

// Bit n set when drive A + n exists and its drive map names `unit`; 0 when
// "\\.\VWIN32" does not open. One request per existing drive.
std::uint32_t MapInt13UnitToDriveLetters(std::uint8_t unit);

}  // namespace tlx

#endif  // TLXSCAN_DISK_DRIVE_MAP_H
