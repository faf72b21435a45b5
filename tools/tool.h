// The tlxscan command-line tool as a function, so that tests run it in
// process: RunTool takes the arguments after the program name and returns the
// exit status (exit_status.h).
#ifndef TLXSCAN_TOOLS_TOOL_H
#define TLXSCAN_TOOLS_TOOL_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tlx::tool {

// What the tool takes from the process around it.
struct Environment {
  std::function<std::int64_t()> nowMs;        // wall clock, ms since 1970-01-01 UTC
  std::function<void(std::int64_t)> sleepMs;  // waits about that long
  std::function<bool()> interrupted;          // true once the user asked to stop
  bool colour = false;                        // colour in text output
};

// The real clock and sleep, the SIGINT flag of main, no colour.
Environment SystemEnvironment();

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const Environment& environment);
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Set by main's SIGINT handler; read by SystemEnvironment's `interrupted`.
void RequestStop();

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_TOOL_H
