// Process attach at load and detach at unload, as the DLL entry point runs
// them on Windows. Linked after the library's own code, so that it is
// constructed after, and destroyed before, everything the detach uses.
#include "platform/process_events.h"

namespace {

struct ProcessEvents {
  ProcessEvents() { tlx::ProcessAttach(0); }
  ~ProcessEvents() { tlx::ProcessDetach(); }
  ProcessEvents(const ProcessEvents&) = delete;
  ProcessEvents& operator=(const ProcessEvents&) = delete;
};

const ProcessEvents processEvents;

}  // namespace
