// Host builds: the process attach and detach that the DLL entry point runs on
// Windows, as plain calls.
#include "platform/process_events.h"
#include "tlxscan.h"

#if !defined(_WIN32)

extern "C" {

void TlxScanProcessAttach(void) {
  tlx::ProcessAttach(0);
}

void TlxScanProcessDetach(void) {
  tlx::ProcessDetach();
}

}  // extern "C"

#endif
