#include "bus/aspi_scsi_bus.h"

#include <new>
#include <string>

#include "aspi/srb_queries.h"
#include "aspi/srb_records.h"
#include "device/scsi_device.h"

namespace tlx {
namespace {

// ASPI addresses 16 target ids on a bus, whatever the adapter reports.
constexpr unsigned kTargetIds = 16;
// The adapter's own id as ASPI managers place it.
constexpr std::uint8_t kAspiInitiatorId = 7;

}  // namespace

CAspiScsiBus::CAspiScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag) {
  BusAttributes& a = attributes_;
  a.portNumber = portNumber;
  a.busNumber = pathId;
  a.ideFlag = ideFlag;
  library_.reset(new (std::nothrow) CAspiLibrary());
  if (!library_) return;
  a.status = 1;
  a.initiatorId = kAspiInitiatorId;
  ScanDevices();
  // Present with or without devices once the scan ran.
  a.present = true;
}

CAspiScsiBus::~CAspiScsiBus() {
  DestroyHeadFirst(attributes_.deviceList);
  library_.reset();
}

void CAspiScsiBus::ScanDevices() {
  BusAttributes& a = attributes_;
  for (unsigned target = 0; target < kTargetIds; ++target) {
    DeviceTypeRecord record{a.portNumber, static_cast<std::uint8_t>(target), 0, 0};
    std::unique_ptr<CSrbGetDevType> request(new (std::nothrow) CSrbGetDevType(record));
    if (!request) continue;
    // Any target that answers is a device, whatever its type.
    if (library_->SendCommand(*request) == SS_COMP) {
      AppendIfPresent(a.deviceList,
                      UnitAddress{a.portNumber, a.busNumber, record.targetId, 0, a.ideFlag},
                      static_cast<const std::string*>(nullptr));
    }
  }
}

}  // namespace tlx
