// The request blocks that ask the ASPI manager about an adapter or a target:
// host adapter inquiry, device type and disk information. They have no
// completion routine; the submission copies their results on SS_COMP, and
// copying them a second time does no harm.
#ifndef TLXSCAN_ASPI_SRB_QUERIES_H
#define TLXSCAN_ASPI_SRB_QUERIES_H

#include "aspi/srb.h"
#include "aspi/srb_records.h"

namespace tlx {

class CSrbHaInquiry : public CSrb {
 public:
  explicit CSrbHaInquiry(HostAdapterInfo& info);
  void CopyResults() override;

 private:
  HostAdapterInfo* info_;
};

class CSrbGetDevType : public CSrb {
 public:
  explicit CSrbGetDevType(DeviceTypeRecord& record);
  void CopyResults() override;

 private:
  DeviceTypeRecord* record_;
};

class CSrbGetDiskInfo : public CSrb {
 public:
  explicit CSrbGetDiskInfo(DiskInfoRecord& record);
  void CopyResults() override;

 private:
  DiskInfoRecord* record_;
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_SRB_QUERIES_H
