// The Windows NT implementation of a logical unit. Its constructor reads the
// unit's standard INQUIRY data from the port's inquiry data, finds the device
// the unit is opened through, reads the adapter's alignment, the serial
// number and whether the unit reports informational exceptions, and creates
// the disk node of a direct-access or optical-memory unit. Afterwards it only
// polls the Informational Exceptions log page for the unit status.
//
// Units on an IDE channel are never sent the serial-number INQUIRY, MODE
// SENSE or LOG SENSE.
#ifndef TLXSCAN_LUN_NT_SCSI_LUN_H
#define TLXSCAN_LUN_NT_SCSI_LUN_H

#include <cstdint>
#include <string>

#include "common/unit_address.h"
#include "lun/lun_attributes.h"
#include "ntport/pass_through.h"
#include "platform/win_types.h"

namespace tlx {

class CNtScsiLun {
 public:
  CNtScsiLun(const UnitAddress& address, const std::string* deviceName);
  ~CNtScsiLun();
  CNtScsiLun(const CNtScsiLun&) = delete;
  CNtScsiLun& operator=(const CNtScsiLun&) = delete;

  // A fresh unit status code: polls the log page while the unit answers it,
  // otherwise returns the code it holds without sending anything.
  std::uint8_t FetchUnitStatus();

  const LunAttributes& Attributes() const { return attributes_; }

 private:
  void Discover();
  void ReadInquiryData();
  void ReadCapabilities(win::Handle unit);
  bool TestIeSupport();
  // Builds the device name when there is none yet; false when none is found.
  bool EnsureDeviceName();
  ScsiAddress Address() const;

  LunAttributes attributes_;
  std::uint32_t alignmentMask_ = 0;
  std::string deviceName_;
  std::uint8_t unitStatus_ = kUnitStatusNoReport;
};

}  // namespace tlx

#endif  // TLXSCAN_LUN_NT_SCSI_LUN_H
