// Process attach and detach as the library answers them: the attach count,
// the registry lock and the extension-module registration. The DLL entry
// point calls these on Windows; host builds export them as
// TlxScanProcessAttach and TlxScanProcessDetach. The library frame defines
// them, so the entry point needs nothing of the frame's own headers.
#ifndef TLXSCAN_PLATFORM_PROCESS_EVENTS_H
#define TLXSCAN_PLATFORM_PROCESS_EVENTS_H

#include <cstdint>

namespace tlx {

void ProcessAttach(std::uintptr_t moduleInstance);
void ProcessDetach();

}  // namespace tlx

#endif  // TLXSCAN_PLATFORM_PROCESS_EVENTS_H
