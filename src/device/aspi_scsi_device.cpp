#include "device/aspi_scsi_device.h"

#include <new>
#include <string>

#include "aspi/srb_queries.h"
#include "aspi/srb_records.h"
#include "lun/scsi_lun.h"

namespace tlx {
namespace {

// ASPI addresses 16 LUNs on a target.
constexpr unsigned kLuns = 16;

}  // namespace

CAspiScsiDevice::CAspiScsiDevice(const UnitAddress& address) {
  DeviceAttributes& a = attributes_;
  a.portNumber = address.portNumber;
  a.pathId = address.pathId;
  a.targetId = address.targetId;
  a.ideFlag = address.ideFlag;
  // The bus creates a device only for a target that answered: it is there,
  // with or without logical units.
  a.present = true;
  library_.reset(new (std::nothrow) CAspiLibrary());
  if (library_) ScanLuns();
}

CAspiScsiDevice::~CAspiScsiDevice() {
  DestroyHeadFirst(attributes_.lunList);
  library_.reset();
}

void CAspiScsiDevice::ScanLuns() {
  DeviceAttributes& a = attributes_;
  for (unsigned lun = 0; lun < kLuns; ++lun) {
    DeviceTypeRecord record{a.portNumber, a.targetId, static_cast<std::uint8_t>(lun), 0};
    std::unique_ptr<CSrbGetDevType> request(new (std::nothrow) CSrbGetDevType(record));
    if (!request) continue;
    if (library_->SendCommand(*request) == SS_COMP) {
      AppendIfPresent(a.lunList,
                      UnitAddress{a.portNumber, a.pathId, a.targetId, record.lun, a.ideFlag},
                      static_cast<const std::string*>(nullptr));
    }
  }
}

}  // namespace tlx
