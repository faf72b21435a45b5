// The two ways the port, drive and volume devices are opened: read-only for a
// port's inquiry data, read and write (shared both ways) for everything else.
#ifndef TLXSCAN_NTPORT_OPEN_MODES_H
#define TLXSCAN_NTPORT_OPEN_MODES_H

#include <string>

#include "platform/win_types.h"

namespace tlx {

// GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING.
win::Handle OpenForReading(const std::string& name);

// GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING.
win::Handle OpenForReadWrite(const std::string& name);

// Closes a handle that one of the opens above returned; an invalid one is skipped.
void CloseDevice(win::Handle handle);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_OPEN_MODES_H
