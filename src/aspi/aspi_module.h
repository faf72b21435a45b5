// "WNASPI32.DLL", loaded once for the life of this library by the first
// object that needs it and shared by every ASPI object of every tree. It is
// never freed: a request that timed out may still complete and call back
// through the manager's code.
#ifndef TLXSCAN_ASPI_ASPI_MODULE_H
#define TLXSCAN_ASPI_ASPI_MODULE_H

#include "platform/win_types.h"

namespace tlx {

struct AspiEntryPoints {
  win::GetAspi32SupportInfoFn supportInfo = nullptr;
  win::SendAspi32CommandFn sendCommand = nullptr;
};

// The entry points, loading the module first when no load has succeeded yet
// (GetASPI32SupportInfo is called once then). Both null when the module or
// either entry point is missing.
const AspiEntryPoints& SharedAspiEntryPoints();

// At the last detach: the requests still running are left with their memory,
// and the module is forgotten so that a later attach loads it again.
void ReleaseAspiAtLastDetach();

}  // namespace tlx

#endif  // TLXSCAN_ASPI_ASPI_MODULE_H
