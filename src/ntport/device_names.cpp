/*
 * Builds Win32 device paths by concatenation: drive 3 gives \\.\physicaldrive3, letter C gives
 * \\.\C:.
 */
#include "ntport/device_names.h"

namespace tlx {

std::string PhysicalDriveName(unsigned number) {
  return "\\\\.\\physicaldrive" + std::to_string(number);
}

std::string VolumeName(char letter) {
  return std::string("\\\\.\\") + letter + ":";
}

}  // namespace tlx
