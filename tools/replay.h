// `tlxscan replay SCRIPT` (host builds): runs a scenario on a simulated
// machine and prints what each step did: the clock, each query's status and
// bytes, each broadcast posted, and on request every platform request.
#ifndef TLXSCAN_TOOLS_REPLAY_H
#define TLXSCAN_TOOLS_REPLAY_H

#include <optional>
#include <ostream>
#include <string>

#include "exchange.h"
#include "terminal.h"

namespace tlx::tool {

struct ReplayOptions {
  std::string scriptPath;
  std::optional<std::string> machinePath;  // overrides the scenario's `machine` step
  bool json = false;
  bool requests = false;                   // also print the simulator's request log per step
  record::Recording* recording = nullptr;  // --trace FILE: every request of the library
};

int RunReplay(const ReplayOptions& options, const Style& style, std::ostream& out,
              std::ostream& err);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_REPLAY_H
