#include "lun/nt_scsi_lun.h"

#include <cstring>
#include <optional>

#include "common/node_list.h"
#include "disk/scsi_disk.h"
#include "ntport/aligned_buffer.h"
#include "ntport/inquiry_data.h"
#include "ntport/inquiry_requests.h"
#include "ntport/open_modes.h"
#include "ntport/serial_number.h"
#include "ntport/unit_device_name.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"
#include "scsi/scsi_commands.h"
#include "scsi/scsi_replies.h"

namespace tlx {
namespace {

// MODE SENSE(6) of the Informational Exceptions Control page: room for the
// 4-byte header, one 8-byte block descriptor and the start of the page.
constexpr std::uint8_t kModeSenseLength = 24;
constexpr std::uint8_t kLogSenseLength = 10;

}  // namespace

CNtScsiLun::CNtScsiLun(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                       std::uint8_t lun, std::uint32_t ideFlag, const std::string* deviceName)
    : deviceName_(deviceName ? *deviceName : std::string()) {
  LunAttributes& a = attributes_;
  a.portNumber = portNumber;
  a.pathId = pathId;
  a.targetId = targetId;
  a.lun = lun;
  a.ideFlag = ideFlag != 0;
  Discover();
  if (a.deviceType == scsi::kDirectAccess || a.deviceType == scsi::kOpticalMemory) {
    a.disk = MakeIfPresent<CScsiDisk>(portNumber, pathId, targetId, lun, ideFlag,
                                      static_cast<const std::string*>(nullptr));
  }
}

CNtScsiLun::~CNtScsiLun() {
  if (attributes_.disk) attributes_.disk->Destroy();
  attributes_.disk.reset();
}

ScsiAddress CNtScsiLun::Address() const {
  return ScsiAddress{attributes_.pathId, attributes_.targetId, attributes_.lun};
}

bool CNtScsiLun::EnsureDeviceName() {
  if (deviceName_.empty()) {
    BuildUnitDeviceName(deviceName_, attributes_.portNumber, attributes_.pathId,
                        attributes_.targetId, attributes_.lun);
  }
  return !deviceName_.empty();
}

void CNtScsiLun::Discover() {
  LunAttributes& a = attributes_;
  ReadInquiryData();
  // A unit without a device name cannot be opened.
  if (EnsureDeviceName()) {
    const win::Handle unit = OpenForReadWrite(deviceName_);
    if (unit != win::kInvalidHandleValue) {
      ReadCapabilities(unit);
      // Addressed to this unit: through a port device 0, 0, 0 would be
      // another unit's serial number.
      ReadUnitSerialNumber(unit, a.serialNumber, a.ideFlag, Address(), alignmentMask_);
      a.ieSupported = TestIeSupport() ? 1 : 0;
      if (a.ieSupported != 0) PollIeLog(unit);
      CloseDevice(unit);
    }
  }
  // Present whatever the steps above found.
  a.present = true;
}

void CNtScsiLun::ReadInquiryData() {
  LunAttributes& a = attributes_;
  std::uint8_t buffer[win::kInquiryDataBufferSize] = {};
  std::uint32_t returned = 0;
  if (!ReadPortInquiryData(a.portNumber, buffer, sizeof(buffer), &returned)) return;
  InquiryEntry entry;
  if (!InquiryDataView(buffer, returned).FindUnit(a.pathId, a.targetId, a.lun, &entry)) return;

  // Only the bytes the entry holds are read: a short INQUIRY gives the fields
  // it has, the rest stay empty or zero.
  const scsi::StandardInquiry inquiry = scsi::ParseStandardInquiry(entry.inquiry);
  a.deviceType = inquiry.deviceType;
  a.removable = inquiry.removable ? 1 : 0;
  a.vendorId = inquiry.vendorId;
  a.productId = inquiry.productId;
  a.revision = inquiry.revision;
  a.busWidth = inquiry.wide ? kBusWidthWide : kBusWidthNarrow;
}

void CNtScsiLun::ReadCapabilities(win::Handle unit) {
  std::uint8_t capabilities[win::kCapabilitiesBufferSize] = {};
  std::uint32_t returned = 0;
  if (!platform::Current().DeviceIoControl(unit, win::kIoctlScsiGetCapabilities, nullptr, 0,
                                           capabilities, sizeof(capabilities), &returned)) {
    return;
  }
  const ByteReader reply(capabilities,
                         returned < sizeof(capabilities) ? returned : sizeof(capabilities));
  // The mask sizes the serial-number, MODE SENSE and LOG SENSE buffers.
  // Adapters align to at most a page; a larger value is treated as unread.
  // Whatever bits a mask within a page sets, the aligned buffer has none of
  // them set.
  const std::optional<std::uint32_t> mask = reply.U32Le(win::kCapabilitiesAlignmentMaskOffset);
  if (mask && *mask <= kPageAlignmentMask) alignmentMask_ = *mask;
}

bool CNtScsiLun::TestIeSupport() {
  if (attributes_.deviceType != scsi::kDirectAccess || attributes_.ideFlag) return false;
  RawBuffer raw;
  std::uint8_t* modeData = AllocAlignedBuffer(kModeSenseLength, alignmentMask_, raw);
  if (modeData == nullptr) return false;
  std::memset(modeData, 0, kModeSenseLength);
  // The MODE SENSE goes through a handle of its own.
  const win::Handle unit = OpenForReadWrite(deviceName_);
  if (unit == win::kInvalidHandleValue) return false;
  win::PassThroughDirectRequest request = MakePassThroughDirect(
      Address(), scsi::ModeSenseIeCdb(kModeSenseLength), modeData, kModeSenseLength);
  const bool sent = SendPassThroughDirect(unit, request);
  CloseDevice(unit);
  return sent && scsi::HasIeControlPage(ReturnedData(request, modeData, kModeSenseLength));
}

void CNtScsiLun::PollIeLog(win::Handle unit) {
  LunAttributes& a = attributes_;
  RawBuffer raw;
  std::uint8_t* log = AllocAlignedBuffer(kLogSenseLength, alignmentMask_, raw);
  if (log == nullptr) return;
  std::memset(log, 0, kLogSenseLength);
  win::PassThroughDirectRequest request =
      MakePassThroughDirect(Address(), scsi::LogSenseIeCdb(kLogSenseLength), log, kLogSenseLength);
  if (!SendPassThroughDirect(unit, request) ||
      request.sptd.ScsiStatus == win::kScsiStatusCheckCondition) {
    // The unit no longer answers the page: polling stops for good and the
    // sense code is cleared; the unit status stays at its last code.
    a.ieSupported = 0;
    a.ieSenseCode = 0;
    return;
  }
  // Without the page-code check every reply reads as the page, and a short
  // page reports no exception.
  const scsi::IeLogReport report =
      scsi::ParseIeLogPage(ReturnedData(request, log, kLogSenseLength), scsi::kNtIeLogRules);
  a.ieSupported = 1;
  a.ieSenseCode = report.senseCode;
  unitStatus_ = report.exceptionReported ? kUnitStatusException : kUnitStatusNoException;
}

std::uint8_t CNtScsiLun::FetchUnitStatus() {
  if (attributes_.ieSupported == 0) return unitStatus_;
  if (EnsureDeviceName()) {
    const win::Handle unit = OpenForReadWrite(deviceName_);
    if (unit != win::kInvalidHandleValue) {
      PollIeLog(unit);
      CloseDevice(unit);
    }
  }
  return unitStatus_;
}

}  // namespace tlx
