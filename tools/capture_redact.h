// `tlxscan capture --redact`: the unit serial numbers of a captured machine
// replaced by stand-ins, so that the file can be posted. The same serial gets
// the same stand-in everywhere, of the same length: in the serial number
// pages, in every other reply that carries it (INQUIRY data, the port's
// inquiry data, registry values) and in the answers the library gave.
#ifndef TLXSCAN_TOOLS_CAPTURE_REDACT_H
#define TLXSCAN_TOOLS_CAPTURE_REDACT_H

#include <cstddef>

#include "json_report.h"

namespace tlx::tool {

// Redacts `machine` (CapturedMachine's document, "capture" included);
// returns how many distinct serial numbers were replaced.
std::size_t RedactSerialNumbers(Json& machine);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_CAPTURE_REDACT_H
