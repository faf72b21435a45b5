// A target id on an ASPI host adapter: its logical units are the LUNs 0 to 15
// that answer a device type request.
#ifndef TLXSCAN_DEVICE_ASPI_SCSI_DEVICE_H
#define TLXSCAN_DEVICE_ASPI_SCSI_DEVICE_H

#include <cstdint>
#include <memory>

#include "aspi/aspi_library.h"
#include "common/unit_address.h"
#include "device/device_attributes.h"

namespace tlx {

class CAspiScsiDevice {
 public:
  explicit CAspiScsiDevice(const UnitAddress& address);
  ~CAspiScsiDevice();
  CAspiScsiDevice(const CAspiScsiDevice&) = delete;
  CAspiScsiDevice& operator=(const CAspiScsiDevice&) = delete;

  const DeviceAttributes& Attributes() const { return attributes_; }

 private:
  // Probes the LUNs 0 to 15 with SC_GET_DEV_TYPE and creates a logical unit
  // for each that answers.
  void ScanLuns();

  DeviceAttributes attributes_;
  std::unique_ptr<CAspiLibrary> library_;
};

}  // namespace tlx

#endif  // TLXSCAN_DEVICE_ASPI_SCSI_DEVICE_H
