// The execute-SCSI-command request block, for any CDB of up to 16 bytes.
#ifndef TLXSCAN_ASPI_SRB_EXEC_H
#define TLXSCAN_ASPI_SRB_EXEC_H

#include <cstdint>

#include "aspi/srb.h"
#include "aspi/srb_records.h"

namespace tlx {

class CSrbExecScsiCmd : public CSrb {
 public:
  // Without a record the block has no SRB until Prepare runs.
  CSrbExecScsiCmd() = default;
  explicit CSrbExecScsiCmd(ExecScsiParams& params) { Prepare(params); }

  // Builds the SRB from `params`, which the block remembers and copies its
  // results into. A CDB longer than 16 bytes leaves the block not ready. A
  // data buffer that the alignment mask does not align is bounced through an
  // aligned buffer of the block's own.
  void Prepare(ExecScsiParams& params);

  bool IsReady() const override { return ready_; }
  // SRB_HaStat, SRB_TargStat, the sense bytes and, when the transfer went
  // through a buffer of the block's own, the data.
  void CopyResults() override;

 protected:
  // As Prepare, but the data always go through a buffer of the block's own,
  // so that a request completing after a time-out never writes into the
  // caller's buffer.
  void PrepareWithOwnBuffer(ExecScsiParams& params);

 private:
  void Build(ExecScsiParams& params, bool ownBuffer);

  ExecScsiParams* params_ = nullptr;
  std::uint8_t* transfer_ = nullptr;  // SRB_BufPointer
  bool ready_ = false;
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_SRB_EXEC_H
