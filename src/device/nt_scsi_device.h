// A target id on one bus of an NT SCSI port: its logical units are the
// entries of the port's inquiry data with that path id and target id, which
// the device reads for itself.
#ifndef TLXSCAN_DEVICE_NT_SCSI_DEVICE_H
#define TLXSCAN_DEVICE_NT_SCSI_DEVICE_H

#include <cstdint>
#include <string>

#include "common/unit_address.h"
#include "device/device_attributes.h"

namespace tlx {

class CNtScsiDevice {
 public:
  CNtScsiDevice(const UnitAddress& address, const std::string* portDeviceName);
  ~CNtScsiDevice();
  CNtScsiDevice(const CNtScsiDevice&) = delete;
  CNtScsiDevice& operator=(const CNtScsiDevice&) = delete;

  const DeviceAttributes& Attributes() const { return attributes_; }

 private:
  // Reads the port's inquiry data and creates a logical unit for every entry
  // with this path id and target id. A port that cannot be opened clears `present`; a
  // failed request leaves the device present without logical units.
  void ScanLuns();

  DeviceAttributes attributes_;
  std::string portDeviceName_;
};

}  // namespace tlx

#endif  // TLXSCAN_DEVICE_NT_SCSI_DEVICE_H
