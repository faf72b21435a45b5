// One request the library made of the operating system, with what came back:
// the unit of a recording. Bytes are copies taken when the request was made
// (the input) and when it returned (the output), so that a recording never
// points into the library's buffers.
#ifndef TLXSCAN_RECORD_EXCHANGE_H
#define TLXSCAN_RECORD_EXCHANGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tlx::record {

using Bytes = std::vector<std::uint8_t>;

// A SCSI command as it went to a unit, through a pass-through request or an
// ASPI execute request, decoded from the request's own bytes.
struct ScsiAddress {
  std::uint8_t pathId = 0, targetId = 0, lun = 0;
};

struct ScsiCommand {
  ScsiAddress named;     // the address the request named
  ScsiAddress answered;  // the address the reply names (a drive's own unit)
  Bytes cdb;
  bool dataIn = false;
  std::uint32_t transferLength = 0;  // asked for
  Bytes data;                        // the bytes that came back
  bool completed = false;            // a final status was seen
  std::uint8_t scsiStatus = 0;       // target status (2: CHECK CONDITION)
  std::uint8_t hostStatus = 0;       // ASPI SRB_HaStat
  std::uint8_t aspiStatus = 0;       // ASPI SRB_Status when final
  Bytes sense;                       // the sense bytes the reply holds
};

struct Exchange {
  std::uint64_t sequence = 0;  // 1, 2, ... in the order the requests were made
  std::string api;             // the Win32 or ASPI entry point, as the simulator's log names it
  std::string target;          // device, key path ("path\\value" for a value), library, entry
  std::string keyPath;         // registry: the key of a value read (target is keyPath\\value)
  std::uint32_t code = 0;      // control code, ASPI command, access mask, message, ms, mask
  bool succeeded = false;
  std::uint32_t error = 0;     // GetLastError after a failure, a registry status, an ASPI status
  std::uint32_t result = 0;    // the value returned where it is a number (mask, wait, message id)
  std::uint32_t returned = 0;  // DeviceIoControl: output bytes; registry: the value's size
  std::uint32_t type = 0;      // registry value type
  std::uint32_t inSize = 0, outSize = 0;
  Bytes in;   // the input buffer (DeviceIoControl), the SRB as submitted (ASPI)
  Bytes out;  // the output bytes returned; the value's data; the SRB when final (ASPI)
  std::optional<ScsiCommand> scsi;  // also: VWIN32's DRIVE_MAP_INFO in `data`
  std::int64_t clock = 0;           // time() when the request was made
  std::uint64_t microseconds = 0;   // how long it took
};

// A whole recording: the requests in the order they were made.
struct Recording {
  std::vector<Exchange> exchanges;
  std::optional<std::int64_t> firstClock;  // what time() said first
};

}  // namespace tlx::record

#endif  // TLXSCAN_RECORD_EXCHANGE_H
