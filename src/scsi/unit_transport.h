// One SCSI command to one logical unit, whatever carries it: the NT
// pass-through request or the ASPI execute-SCSI-command block. The unit steps
// (unit_steps.h) are written once over this call.
#ifndef TLXSCAN_SCSI_UNIT_TRANSPORT_H
#define TLXSCAN_SCSI_UNIT_TRANSPORT_H

#include <array>
#include <cstdint>

#include "scsi/scsi_commands.h"

namespace tlx::scsi {

// Every command this library sends reads from the unit.
enum class DataDirection : std::uint8_t { kIn };

enum class UnitOutcome : std::uint8_t {
  kNotSent,    // no request could be made (no memory, no transport): nothing was asked
  kFailed,     // the request was refused or did not complete
  kCompleted,  // the request came back; the status says how the unit took it
};

inline constexpr std::uint8_t kStatusCheckCondition = 2;

struct UnitReply {
  UnitOutcome outcome = UnitOutcome::kNotSent;
  std::uint8_t scsiStatus = 0;
  std::array<std::uint8_t, 32> sense{};
  std::uint8_t senseLength = 0;
  // The bytes at the start of the data buffer the unit filled: what the port
  // driver reports, or the whole buffer where the transport reports no count.
  std::uint32_t returned = 0;

  bool Completed() const { return outcome == UnitOutcome::kCompleted; }
};

class UnitTransport {
 public:
  // Sends `cdb`, transferring at most `length` bytes into `data`, which the
  // caller has cleared.
  virtual UnitReply Execute(const Cdb& cdb, DataDirection direction, std::uint8_t* data,
                            std::uint32_t length) = 0;

 protected:
  UnitTransport() = default;
  ~UnitTransport() = default;
  UnitTransport(const UnitTransport&) = default;
  UnitTransport& operator=(const UnitTransport&) = default;
};

}  // namespace tlx::scsi

#endif  // TLXSCAN_SCSI_UNIT_TRANSPORT_H
