#include "device/nt_scsi_device.h"

#include "bus/port_device_name.h"
#include "bus/scan_inquiry_data.h"
#include "ntport/inquiry_data.h"

namespace tlx {
namespace {

constexpr std::uint32_t kScanOk = 0;
constexpr std::uint32_t kScanFailed = 10;

}  // namespace

CNtScsiDevice::CNtScsiDevice(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                             bool ideFlag, const std::string* portDeviceName)
    : portNumber_(portNumber), pathId_(pathId), targetId_(targetId), ideFlag_(ideFlag) {
  if (portDeviceName != nullptr) portDeviceName_ = *portDeviceName;
  fixedWords_.fill(0xFFFFFFFFu);
  // Only `present` tells the outcome of the scan.
  ScanLuns();
}

CNtScsiDevice::~CNtScsiDevice() {
  DestroyHeadFirst(lunList_);
}

std::uint32_t CNtScsiDevice::ScanLuns() {
  if (portDeviceName_.empty() && BuildPortDeviceName(portNumber_, portDeviceName_) == 0) {
    return kScanFailed;
  }
  ScanInquiryData data;
  switch (ReadScanInquiryData(portDeviceName_, data)) {
    case ScanReadResult::kOpenFailed:
      present_ = false;
      return kScanFailed;
    case ScanReadResult::kRequestFailed:
      return kScanFailed;  // present, without logical units
    case ScanReadResult::kOk:
      break;
  }

  // Every entry with this target id becomes a unit, on whichever bus of the
  // adapter it is listed, and nothing is left out as a repeat.
  const InquiryDataView view(data.buffer.data(), data.returned);
  for (const InquiryEntry& entry : view.AllEntries()) {
    if (entry.targetId != targetId_) continue;
    AppendIfPresent(lunList_, portNumber_, pathId_, entry.targetId, entry.lun,
                    static_cast<std::uint32_t>(ideFlag_), static_cast<const std::string*>(nullptr));
  }
  return kScanOk;
}

}  // namespace tlx
