// A recording as a readable log: one line per request, with the control
// code's and the SCSI operation's names, the status and sense decoded, the
// bytes in hex and the time the request took.
#ifndef TLXSCAN_RECORD_TRACE_LINES_H
#define TLXSCAN_RECORD_TRACE_LINES_H

#include <cstdint>
#include <string>

#include "exchange.h"

namespace tlx::record {

std::string TraceLine(const Exchange& exchange);

// Names, empty where the code has none.
std::string ControlCodeName(std::uint32_t code);
std::string OperationName(std::uint8_t opcode);
std::string AspiCommandName(std::uint8_t command);
std::string SenseKeyName(std::uint8_t key);

std::string Hex(const Bytes& bytes);

}  // namespace tlx::record

#endif  // TLXSCAN_RECORD_TRACE_LINES_H
