// A recording turned into a machine file (docs/machine-format.md): the
// machine the simulator needs to give the library every reply it got, in
// raw forms, so that the library asks the same requests and answers the same
// records on the host.
#ifndef TLXSCAN_TOOLS_CAPTURE_MACHINE_H
#define TLXSCAN_TOOLS_CAPTURE_MACHINE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "exchange.h"
#include "json_report.h"

namespace tlx::tool {

// `clock`: what time() said first during the capture.
Json CapturedMachine(const std::vector<record::Exchange>& exchanges,
                     std::optional<std::int64_t> clock);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_CAPTURE_MACHINE_H
