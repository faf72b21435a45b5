/*
 * Turns decoded SCSI replies into the attributes both unit families share, with UnitRules settling
 * where they differ. The steps build on each other: the device type from the INQUIRY decides
 * whether a disk node is made and whether the mode page is asked for, and ieSupported then decides
 * whether the log page is polled.
 */
#include "lun/unit_steps.h"

#include <string>
#include <utility>

#include "common/node_list.h"
#include "disk/scsi_disk.h"
#include "scsi/scsi_commands.h"
#include "scsi/unit_steps.h"

namespace tlx {

void ApplyStandardInquiry(const scsi::StandardInquiry& inquiry, const scsi::UnitRules& rules,
                          LunAttributes& a) {
  a.deviceType = inquiry.deviceType;
  a.removable = inquiry.removable ? 1 : 0;
  a.vendorId = inquiry.vendorId;
  a.productId = inquiry.productId;
  a.revision = inquiry.revision;
  // Without this rule the width keeps its earlier value, which starts as unknown, instead of
  // passing for narrow.
  if (rules.inquiryGivesBusWidth) a.busWidth = inquiry.wide ? kBusWidthWide : kBusWidthNarrow;
}

void ReadSerialNumberInto(scsi::UnitTransport& unit, const scsi::UnitRules& rules,
                          LunAttributes& a) {
  if (a.ideFlag) {
    a.serialNumber.clear();
    return;
  }
  scsi::SerialNumberRead read = scsi::ReadSerialNumber(unit, rules, a.lun);
  // The text is moved only on kRead; any other outcome leaves the earlier serial number in place.
  if (read.outcome == scsi::SerialNumberOutcome::kRead) a.serialNumber = std::move(read.text);
}

void AddDiskOfUnit(const UnitAddress& address, LunAttributes& a) {
  // Call this after the INQUIRY step: the 0x7F of an ASPI unit without INQUIRY data matches
  // neither type, so that unit gets no disk.
  if (a.deviceType == scsi::kDirectAccess || a.deviceType == scsi::kOpticalMemory) {
    a.disk = MakeIfPresent<CScsiDisk>(address, static_cast<const std::string*>(nullptr));
  }
}

void DestroyDiskOfUnit(LunAttributes& a) {
  if (a.disk) a.disk->Destroy();
  a.disk.reset();
}

bool AsksForIeControlPage(const LunAttributes& a) {
  return a.deviceType == scsi::kDirectAccess && !a.ideFlag;
}

void PollIeLogInto(scsi::UnitTransport& unit, const scsi::UnitRules& rules, LunAttributes& a,
                   std::uint8_t& unitStatus) {
  const scsi::IeLogPoll poll = scsi::PollIeLogPage(unit, rules);
  switch (poll.outcome) {
    case scsi::IeLogOutcome::kNotSent:
      return;
    case scsi::IeLogOutcome::kFailed:
      // The unit no longer answers the page: the unit status stays at its
      // last code either way.
      if (rules.failedPollStopsPolling) {
        // Both families poll only while ieSupported is nonzero, so clearing it here ends the
        // polling for good.
        a.ieSupported = 0;
        a.ieSenseCode = 0;
      }
      return;
    case scsi::IeLogOutcome::kAnswered:
      break;
  }
  switch (poll.report.kind) {
    case scsi::IeLogKind::kNotThePage:
      // A reply that is not the page proves nothing about the unit: support, sense code and status
      // all stay, and the next fetch polls again.
      return;
    case scsi::IeLogKind::kShortPage:
      a.ieSupported = 1;
      a.ieSenseCode = 0;
      unitStatus = rules.shortLogPage == scsi::ShortIeLogPage::kNoReport ? kUnitStatusNoReport
                                                                         : kUnitStatusNoException;
      return;
    case scsi::IeLogKind::kParameter:
      a.ieSupported = 1;
      a.ieSenseCode = poll.report.senseCode;
      unitStatus = poll.report.exceptionReported ? kUnitStatusException : kUnitStatusNoException;
      return;
  }
}

}  // namespace tlx
