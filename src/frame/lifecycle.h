// Process attach and detach: the attach count, the registry lock and the
// extension-module registration. The DLL entry point calls these on Windows;
// host builds export them as TlxScanProcessAttach and TlxScanProcessDetach.
#ifndef TLXSCAN_FRAME_LIFECYCLE_H
#define TLXSCAN_FRAME_LIFECYCLE_H

#include <cstdint>

namespace tlx {

void ProcessAttach(std::uintptr_t moduleInstance);
void ProcessDetach();

}  // namespace tlx

#endif  // TLXSCAN_FRAME_LIFECYCLE_H
