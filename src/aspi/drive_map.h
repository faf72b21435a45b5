// The drive letters that lie on a BIOS Int 13h unit, from the DOS generic
// IOCTL Get Drive Map Info through VWIN32 (Windows 95/98/Me).
//
// While a tree build runs (a DriveMapScope), the drive maps are read once and
// shared by the build's disks; a build that follows reads them afresh.
#ifndef TLXSCAN_ASPI_DRIVE_MAP_H
#define TLXSCAN_ASPI_DRIVE_MAP_H

#include <array>
#include <cstdint>
#include <optional>

namespace tlx {

// The Int 13h unit each drive letter's map names; empty for a letter that
// does not exist or whose map could not be read.
struct DriveMaps {
  std::array<std::optional<std::uint8_t>, 32> units;
};

// Reads the map of every existing drive, one request each. False, with
// `maps` untouched, when "\\.\VWIN32" does not open.
bool ReadDriveMaps(DriveMaps& maps);

// Bit n set when drive A + n exists and its drive map names `unit`; 0 when
// "\\.\VWIN32" does not open. Within a DriveMapScope the maps are read by the
// first disk that asks; a VWIN32 that did not open is tried again by the next.
std::uint32_t MapInt13UnitToDriveLetters(std::uint8_t unit);

// Shares the drive maps among the disks of the tree build that runs in its
// lifetime. Scopes do not nest.
class DriveMapScope {
 public:
  DriveMapScope();
  ~DriveMapScope();
  DriveMapScope(const DriveMapScope&) = delete;
  DriveMapScope& operator=(const DriveMapScope&) = delete;

 private:
  std::optional<DriveMaps> maps_;
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_DRIVE_MAP_H
