#include "bus/nt_scsi_bus.h"

#include <vector>

#include "device/scsi_device.h"
#include "ntport/inquiry_data.h"
#include "ntport/inquiry_requests.h"
#include "ntport/port_device_name.h"

namespace tlx {
namespace {}  // namespace

CNtScsiBus::CNtScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
                       const std::string* portDeviceName)
    : portDeviceName_(portDeviceName != nullptr && !portDeviceName->empty()
                          ? *portDeviceName
                          : PortDeviceName(portNumber)) {
  attributes_.portNumber = portNumber;
  attributes_.busNumber = pathId;
  attributes_.ideFlag = ideFlag;
  attributes_.present = ScanDevices();
}

CNtScsiBus::~CNtScsiBus() {
  DestroyHeadFirst(attributes_.deviceList);
}

bool CNtScsiBus::ScanDevices() {
  InquiryDataReply data;
  if (ReadInquiryData(portDeviceName_, PortOpenMode::kReadWrite, data) != InquiryReadResult::kOk) {
    return false;
  }

  BusAttributes& a = attributes_;
  const InquiryDataView view(data.data.data(), data.returned);
  if (view.BusCount() >= 1) a.initiatorId = view.InitiatorBusId(0);

  // Every bus of the adapter is walked, and its devices all come under this
  // bus's number; each device keeps the path id it was found on and takes
  // only that bus's units. The logical units of a target usually follow one
  // another in a chain, so only a repeat of the entry just before is left out.
  for (std::size_t bus = 0; bus < view.BusCount(); ++bus) {
    const InquiryEntry* previous = nullptr;
    const std::vector<InquiryEntry> chain = view.Chain(bus);
    for (const InquiryEntry& entry : chain) {
      if (previous == nullptr || entry.targetId != previous->targetId ||
          entry.pathId != previous->pathId) {
        AppendIfPresent(a.deviceList,
                        UnitAddress{a.portNumber, entry.pathId, entry.targetId, 0, a.ideFlag},
                        static_cast<const std::string*>(nullptr));
      }
      previous = &entry;
    }
  }
  return true;
}

}  // namespace tlx
