// What the two platform families do differently in the same unit steps: one
// value per family (the NT one in ntport/, the ASPI one in aspi/).
#ifndef TLXSCAN_SCSI_UNIT_RULES_H
#define TLXSCAN_SCSI_UNIT_RULES_H

#include <cstdint>

#include "scsi/scsi_replies.h"

namespace tlx::scsi {

// What a log page too short to hold parameter 0000h reports.
enum class ShortIeLogPage : std::uint8_t { kNoException, kNoReport };

struct UnitRules {
  // The unit's LUN in bits 7 to 5 of CDB byte 1; otherwise 0 there, the
  // request addressing the unit itself.
  bool lunInCdb;
  // The INQUIRY data buffer and allocation length of the serial-number page.
  std::uint32_t serialNumberLength;
  // Leading and trailing blanks, tabs and newlines are cut from the serial number.
  bool trimSerialNumber;
  // MODE SENSE(6) of page 1Ch: the allocation length in the CDB; the data
  // buffer always has room for the header, one block descriptor and the page.
  std::uint8_t modeSenseAllocationLength;
  // How the log page reads, and what a short one and a failed poll leave.
  IeLogRules logRules;
  ShortIeLogPage shortLogPage;
  // A poll that fails or ends in CHECK CONDITION stops polling for good and
  // clears the sense code; otherwise it changes nothing.
  bool failedPollStopsPolling;
  // The standard INQUIRY's wide-bus bits set the bus width; otherwise it stays unknown.
  bool inquiryGivesBusWidth;
};

}  // namespace tlx::scsi

#endif  // TLXSCAN_SCSI_UNIT_RULES_H
