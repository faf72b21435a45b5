// `tlxscan watch`: reads the tree once, then polls the Conditions (and the
// unit statuses) of every node at an interval and prints each change with a
// time stamp, with every broadcast the machine saw, until interrupted or
// until a bound (--count, --duration) is reached.
#ifndef TLXSCAN_TOOLS_WATCH_H
#define TLXSCAN_TOOLS_WATCH_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "session.h"
#include "terminal.h"
#include "tool.h"

namespace tlx::tool {

struct WatchOptions {
  std::int64_t intervalMs = 2000;
  std::optional<std::uint64_t> count;      // polls, the first one included
  std::optional<std::int64_t> durationMs;  // no poll after this much time
  bool json = false;                       // one JSON object per line
};

int RunWatch(Session& session, const WatchOptions& options, const Environment& environment,
             const Style& style, std::ostream& out);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_WATCH_H
