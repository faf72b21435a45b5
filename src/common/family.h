// The platform family a node's implementation comes from.
//
// Kept as it is: every node constructor asks the version again, one
// GetVersionExA per node in the request log; nothing caches the answer.
#ifndef TLXSCAN_COMMON_FAMILY_H
#define TLXSCAN_COMMON_FAMILY_H

namespace tlx {

enum class Family {
  kNt,    // the Windows NT SCSI port driver
  kAspi,  // ASPI for Win32 on Windows 95/98/Me
};

// GetVersionExA on a cleared OSVERSIONINFOA: dwPlatformId 1 selects ASPI, every
// other value selects NT, 0 from a failed call included.
Family ChooseFamily();

}  // namespace tlx

#endif  // TLXSCAN_COMMON_FAMILY_H
