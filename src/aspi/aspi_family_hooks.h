// The ASPI family's hooks: the VWIN32 drive maps live for one tree build,
// CleanUpScsi frees the requests that timed out and are over, and the last
// detach gives up the rest and forgets the shared module.
#ifndef TLXSCAN_ASPI_ASPI_FAMILY_HOOKS_H
#define TLXSCAN_ASPI_ASPI_FAMILY_HOOKS_H

#include "common/family_hooks.h"

namespace tlx {

extern const FamilyHooks kAspiFamilyHooks;

}  // namespace tlx

#endif  // TLXSCAN_ASPI_ASPI_FAMILY_HOOKS_H
