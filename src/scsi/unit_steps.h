// The SCSI conversations with one logical unit, each written once over a
// unit transport, with what differs per family in its UnitRules.
#ifndef TLXSCAN_SCSI_UNIT_STEPS_H
#define TLXSCAN_SCSI_UNIT_STEPS_H

#include <cstdint>
#include <optional>
#include <string>

#include "scsi/scsi_replies.h"
#include "scsi/unit_rules.h"
#include "scsi/unit_transport.h"

namespace tlx::scsi {

// Room for the 4-byte mode parameter header, one 8-byte block descriptor and
// the start of page 1Ch.
inline constexpr std::uint32_t kModeSenseLength = 24;
inline constexpr std::uint32_t kLogSenseLength = 10;
inline constexpr std::uint32_t kStandardInquiryLength = 36;
inline constexpr std::uint32_t kReadCapacityLength = 8;

// Standard INQUIRY of 36 bytes; nothing when it does not complete.
std::optional<StandardInquiry> ReadStandardInquiry(UnitTransport& unit, const UnitRules& rules,
                                                   std::uint8_t lun);

enum class SerialNumberOutcome : std::uint8_t { kRead, kCheckCondition, kFailed };
struct SerialNumberRead {
  SerialNumberOutcome outcome = SerialNumberOutcome::kFailed;
  std::string text;  // only with kRead
};
// The Unit Serial Number page, taken from the bytes that came back (trimmed
// where the rules say).
SerialNumberRead ReadSerialNumber(UnitTransport& unit, const UnitRules& rules, std::uint8_t lun);

// MODE SENSE(6) of page 1Ch: true when the request completed and its first
// page is the Informational Exceptions Control page. The status is not read.
bool AnswersIeControlPage(UnitTransport& unit, const UnitRules& rules);

enum class IeLogOutcome : std::uint8_t {
  kNotSent,   // nothing was asked
  kFailed,    // not completed, or CHECK CONDITION
  kAnswered,  // `report` holds the page
};
struct IeLogPoll {
  IeLogOutcome outcome = IeLogOutcome::kNotSent;
  IeLogReport report;
};
IeLogPoll PollIeLogPage(UnitTransport& unit, const UnitRules& rules);

// READ CAPACITY(10): the size in units of 2^20 bytes, 0 when it does not
// complete or the reply is short.
std::uint32_t ReadCapacitySizeMb(UnitTransport& unit, const UnitRules& rules, std::uint8_t lun);

}  // namespace tlx::scsi

#endif  // TLXSCAN_SCSI_UNIT_STEPS_H
