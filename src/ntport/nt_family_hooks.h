// The NT family's hooks: the build cache of the port and disk drivers'
// answers lives for one tree build.
#ifndef TLXSCAN_NTPORT_NT_FAMILY_HOOKS_H
#define TLXSCAN_NTPORT_NT_FAMILY_HOOKS_H

#include "common/family_hooks.h"

namespace tlx {

extern const FamilyHooks kNtFamilyHooks;

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_NT_FAMILY_HOOKS_H
