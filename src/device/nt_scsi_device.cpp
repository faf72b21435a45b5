#include "device/nt_scsi_device.h"

#include "lun/scsi_lun.h"
#include "ntport/inquiry_data.h"
#include "ntport/inquiry_requests.h"
#include "ntport/port_device_name.h"

namespace tlx {

CNtScsiDevice::CNtScsiDevice(const UnitAddress& address, const std::string* portDeviceName)
    : portDeviceName_(portDeviceName != nullptr && !portDeviceName->empty()
                          ? *portDeviceName
                          : PortDeviceName(address.portNumber)) {
  attributes_.portNumber = address.portNumber;
  attributes_.pathId = address.pathId;
  attributes_.targetId = address.targetId;
  attributes_.ideFlag = address.ideFlag;
  attributes_.present = true;
  ScanLuns();
}

CNtScsiDevice::~CNtScsiDevice() {
  DestroyHeadFirst(attributes_.lunList);
}

void CNtScsiDevice::ScanLuns() {
  DeviceAttributes& a = attributes_;
  InquiryDataReply data;
  switch (ReadInquiryData(portDeviceName_, PortOpenMode::kReadWrite, data)) {
    case InquiryReadResult::kOpenFailed:
      a.present = false;
      return;
    case InquiryReadResult::kRequestFailed:
      return;
    case InquiryReadResult::kOk:
      break;
  }

  // Every entry with this path id and target id becomes a unit, and nothing
  // is left out as a repeat. A unit of another bus with the same target id
  // is another device's.
  const InquiryDataView view(data.data.data(), data.returned);
  for (const InquiryEntry& entry : view.AllEntries()) {
    if (entry.pathId != a.pathId || entry.targetId != a.targetId) continue;
    AppendIfPresent(a.lunList,
                    UnitAddress{a.portNumber, a.pathId, entry.targetId, entry.lun, a.ideFlag},
                    static_cast<const std::string*>(nullptr));
  }
}

}  // namespace tlx
