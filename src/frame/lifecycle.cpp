#include "platform/process_events.h"

#include "families/family_table.h"
#include "frame/registry_lock.h"
#include "platform/platform.h"
#include "tlxscan.h"

namespace tlx {
namespace {

// Process attaches minus process detaches. The system serialises attach and
// detach notifications, so the counter needs no lock.
std::int32_t attachCount = 0;

}  // namespace

void ProcessAttach(std::uintptr_t moduleInstance) {
  try {
    platform::Current().RegisterExtensionModule(moduleInstance);
  } catch (...) {
    // The registration's outcome is not examined; the attach succeeds.
  }
  if (++attachCount == 1) CreateRegistryLock();
}

void ProcessDetach() {
  // A detach without an attach would leave the next attach without a lock.
  if (attachCount <= 0) return;
  if (--attachCount == 0) {
    CleanUpScsi();
    // The library is going away.
    DetachFamilies();
    DeleteRegistryLock();
  }
}

}  // namespace tlx
