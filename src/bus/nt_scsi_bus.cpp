#include "bus/nt_scsi_bus.h"

#include "bus/port_device_name.h"
#include "bus/scan_inquiry_data.h"
#include "ntport/inquiry_data.h"

namespace tlx {
namespace {

constexpr std::uint32_t kScanOk = 0;
constexpr std::uint32_t kScanFailed = 10;
constexpr std::uint8_t kNoTargetYet = 0xFF;

}  // namespace

CNtScsiBus::CNtScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
                       const std::string* portDeviceName)
    : portNumber_(portNumber), pathId_(pathId), ideFlag_(ideFlag) {
  if (portDeviceName != nullptr) portDeviceName_ = *portDeviceName;
  present_ = ScanDevices() == kScanOk;
}

CNtScsiBus::~CNtScsiBus() {
  DestroyHeadFirst(deviceList_);
}

std::uint32_t CNtScsiBus::ScanDevices() {
  if (portDeviceName_.empty() && BuildPortDeviceName(portNumber_, portDeviceName_) == 0) {
    return kScanFailed;
  }
  ScanInquiryData data;
  if (ReadScanInquiryData(portDeviceName_, data) != ScanReadResult::kOk) return kScanFailed;

  const InquiryDataView view(data.buffer.data(), data.returned);
  if (view.BusCount() >= 1) initiatorId_ = view.InitiatorBusId(0);

  // Every bus of the adapter is walked, and its devices come under this bus's
  // path id. The logical units of a target usually follow one another in a
  // chain, so only a repeat of the entry just before is left out.
  for (std::size_t bus = 0; bus < view.BusCount(); ++bus) {
    std::uint8_t previousTarget = kNoTargetYet;
    for (const InquiryEntry& entry : view.Chain(bus)) {
      if (entry.targetId != previousTarget) {
        AppendIfPresent(deviceList_, portNumber_, pathId_, entry.targetId, ideFlag_,
                        static_cast<const std::string*>(nullptr));
      }
      previousTarget = entry.targetId;
    }
  }
  return kScanOk;
}

}  // namespace tlx
