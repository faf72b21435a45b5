// The demo machine's file, embedded at build time from examples/nt-server.json.
#ifndef TLXSCAN_TOOLS_DEMO_MACHINE_H
#define TLXSCAN_TOOLS_DEMO_MACHINE_H

#include <string>

namespace tlx::tool {

// Empty when the tool was built without the file.
std::string DemoMachineText();

inline constexpr const char* kDemoMachineName = "examples/nt-server.json";

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_DEMO_MACHINE_H
