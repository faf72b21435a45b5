// The NT unit transport: SCSI_PASS_THROUGH_DIRECT on an open port, drive or
// volume handle, through a data buffer aligned as the adapter asks.
#ifndef TLXSCAN_NTPORT_PASS_THROUGH_TRANSPORT_H
#define TLXSCAN_NTPORT_PASS_THROUGH_TRANSPORT_H

#include <cstdint>

#include "ntport/aligned_buffer.h"
#include "ntport/pass_through.h"
#include "platform/win_types.h"
#include "scsi/unit_rules.h"
#include "scsi/unit_transport.h"

namespace tlx {

// The NT family's unit rules: the request addresses the unit, the serial
// number is trimmed, a short log page reads as no exception and a failed poll
// stops polling.
inline constexpr scsi::UnitRules kNtUnitRules{
    /*lunInCdb=*/false,
    /*serialNumberLength=*/128,
    /*trimSerialNumber=*/true,
    /*modeSenseAllocationLength=*/24,
    scsi::kNtIeLogRules,
    scsi::ShortIeLogPage::kNoException,
    /*failedPollStopsPolling=*/true,
    /*inquiryGivesBusWidth=*/true,
};

class PassThroughTransport final : public scsi::UnitTransport {
 public:
  // A drive or volume handle stands for its unit whatever `address` says;
  // through a port device the address selects the unit. A caller that has
  // not read the adapter's alignment mask leaves the default: a page-aligned
  // buffer meets every mask an adapter asks.
  explicit PassThroughTransport(win::Handle handle, const ScsiAddress& address = {},
                                std::uint32_t alignmentMask = kPageAlignmentMask)
      : handle_(handle), address_(address), alignmentMask_(alignmentMask) {}

  scsi::UnitReply Execute(const scsi::Cdb& cdb, scsi::DataDirection direction, std::uint8_t* data,
                          std::uint32_t length) override;

 private:
  win::Handle handle_;
  ScsiAddress address_;
  std::uint32_t alignmentMask_;
};

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_PASS_THROUGH_TRANSPORT_H
