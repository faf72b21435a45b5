// The capture's round trip on a simulated machine: the library runs on the
// machine under the recorder, the recording becomes a machine file, and the
// library runs again on that file. The two runs must be the same: the same
// records of every node, the same request log (the same requests with the
// same outcomes, each thread's in its order) and the same broadcasts.
#ifndef TLXSCAN_TOOLS_CAPTURE_ROUND_TRIP_H
#define TLXSCAN_TOOLS_CAPTURE_ROUND_TRIP_H

#include <optional>
#include <string>

#include "machine.h"

namespace tlx::tool {

struct RoundTrip {
  std::string captured;                // the machine file the capture wrote
  std::string trace;                   // the machine's run, one line per request
  std::optional<std::string> problem;  // the first difference; none when the runs are the same
};

RoundTrip CaptureRoundTrip(const sim::Machine& machine);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_CAPTURE_ROUND_TRIP_H
