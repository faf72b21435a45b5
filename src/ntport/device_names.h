// Names of the disk class driver's devices: a physical drive and the volume
// of a drive letter. The port device's name is BuildPortDeviceName's.
#ifndef TLXSCAN_NTPORT_DEVICE_NAMES_H
#define TLXSCAN_NTPORT_DEVICE_NAMES_H

#include <string>

namespace tlx {

// "\\.\physicaldrive" + the drive number in decimal.
std::string PhysicalDriveName(unsigned number);

// "\\.\" + the letter + ":".
std::string VolumeName(char letter);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_DEVICE_NAMES_H
