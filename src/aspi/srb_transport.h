// The ASPI unit transport: one execute-SCSI-command block per command,
// through the block's own transfer buffer, submitted by the caller's library.
#ifndef TLXSCAN_ASPI_SRB_TRANSPORT_H
#define TLXSCAN_ASPI_SRB_TRANSPORT_H

#include <cstdint>

#include "scsi/unit_rules.h"
#include "scsi/unit_transport.h"

namespace tlx {

class CAspiLibrary;

// The ASPI family's unit rules: the LUN also goes into the CDB, the serial
// number is kept as the unit gives it, MODE SENSE asks for 16 bytes, a short
// log page reads as no report, and a failed poll changes nothing.
inline constexpr scsi::UnitRules kAspiUnitRules{
    /*lunInCdb=*/true,
    /*serialNumberLength=*/44,
    /*trimSerialNumber=*/false,
    /*modeSenseAllocationLength=*/16,
    scsi::kAspiIeLogRules,
    scsi::ShortIeLogPage::kNoReport,
    /*failedPollStopsPolling=*/false,
    /*inquiryGivesBusWidth=*/false,
};

class SrbTransport final : public scsi::UnitTransport {
 public:
  // Without a library nothing is sent.
  SrbTransport(CAspiLibrary* library, std::uint8_t haId, std::uint8_t targetId, std::uint8_t lun)
      : library_(library), haId_(haId), targetId_(targetId), lun_(lun) {}

  // Completed on SS_COMP. ASPI reports no transfer count: the whole buffer
  // counts as returned.
  scsi::UnitReply Execute(const scsi::Cdb& cdb, scsi::DataDirection direction, std::uint8_t* data,
                          std::uint32_t length) override;

 private:
  CAspiLibrary* library_;
  std::uint8_t haId_;
  std::uint8_t targetId_;
  std::uint8_t lun_;
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_SRB_TRANSPORT_H
