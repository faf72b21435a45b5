// The logical-unit steps both families take, over their unit transport and
// with their UnitRules: what the standard INQUIRY, the serial-number page,
// the informational-exceptions mode page and the LOG SENSE poll leave in the
// unit's attributes and status.
#ifndef TLXSCAN_LUN_UNIT_STEPS_H
#define TLXSCAN_LUN_UNIT_STEPS_H

#include <cstdint>

#include "common/unit_address.h"
#include "lun/lun_attributes.h"
#include "scsi/scsi_replies.h"
#include "scsi/unit_rules.h"
#include "scsi/unit_transport.h"

namespace tlx {

void ApplyStandardInquiry(const scsi::StandardInquiry& inquiry, const scsi::UnitRules& rules,
                          LunAttributes& a);

// A unit on an IDE channel is not asked and has no serial number; otherwise
// the text changes only when the page was read.
void ReadSerialNumberInto(scsi::UnitTransport& unit, const scsi::UnitRules& rules,
                          LunAttributes& a);

// Only direct-access units off IDE channels are asked for the mode page (and
// so ever polled).
bool AsksForIeControlPage(const LunAttributes& a);

// The disk node of a direct-access or optical-memory unit, kept when present.
void AddDiskOfUnit(const UnitAddress& address, LunAttributes& a);
void DestroyDiskOfUnit(LunAttributes& a);

// One LOG SENSE poll of the Informational Exceptions page into
// `a.ieSupported`, `a.ieSenseCode` and `unitStatus`.
void PollIeLogInto(scsi::UnitTransport& unit, const scsi::UnitRules& rules, LunAttributes& a,
                   std::uint8_t& unitStatus);

}  // namespace tlx

#endif  // TLXSCAN_LUN_UNIT_STEPS_H
