// The Windows 95/98/Me implementation of a logical unit. Its constructor
// reads the unit's standard INQUIRY data, its serial number and whether it
// reports informational exceptions through ASPI, and creates the disk node of
// a direct-access or optical-memory unit. Afterwards it only polls the
// Informational Exceptions log page for the unit status; a poll that gets no
// page changes nothing, and the next fetch polls again.
//
// Units on an IDE channel are never sent the serial-number INQUIRY, MODE
// SENSE or LOG SENSE.
#ifndef TLXSCAN_LUN_ASPI_SCSI_LUN_H
#define TLXSCAN_LUN_ASPI_SCSI_LUN_H

#include <cstdint>
#include <memory>

#include "aspi/aspi_library.h"
#include "aspi/srb_transport.h"
#include "common/unit_address.h"
#include "lun/lun_attributes.h"

namespace tlx {

class CAspiScsiLun {
 public:
  explicit CAspiScsiLun(const UnitAddress& address);
  ~CAspiScsiLun();
  CAspiScsiLun(const CAspiScsiLun&) = delete;
  CAspiScsiLun& operator=(const CAspiScsiLun&) = delete;

  // Polls the log page while the unit reports informational exceptions;
  // returns the unit status code.
  std::uint8_t FetchUnitStatus();

  const LunAttributes& Attributes() const { return attributes_; }

 private:
  void Discover();
  bool ReadInquiryData();
  void ReadSerialNumber();
  bool TestIeSupport();
  void PollIeLog();
  SrbTransport Transport();

  LunAttributes attributes_;
  std::unique_ptr<CAspiLibrary> library_;
  std::uint8_t unitStatus_ = kUnitStatusNoReport;
};

}  // namespace tlx

#endif  // TLXSCAN_LUN_ASPI_SCSI_LUN_H
