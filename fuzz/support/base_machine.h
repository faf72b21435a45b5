// The machine the focused targets start from: a Windows NT machine with one
// PCI SCSI adapter (a disk that reports informational exceptions, a CD-ROM)
// and the primary IDE channel (a disk), their physical drives and volumes.
// A focused target replaces one kind of reply in it with fuzz bytes.
#ifndef TLXSCAN_FUZZ_SUPPORT_BASE_MACHINE_H
#define TLXSCAN_FUZZ_SUPPORT_BASE_MACHINE_H

#include "machine.h"

namespace tlx::fuzz {

inline constexpr int kScsiPort = 0;
inline constexpr int kIdePort = 1;
inline constexpr int kScsiDiskDrive = 0;  // physical drive of the SCSI disk (target 0)
inline constexpr int kIdeDiskDrive = 1;

sim::Machine BaseMachine();

// The SCSI disk, target 0 of the SCSI port.
sim::Unit& ScsiDisk(sim::Machine& machine);

}  // namespace tlx::fuzz

#endif  // TLXSCAN_FUZZ_SUPPORT_BASE_MACHINE_H
