#include "lun/nt_scsi_lun.h"

#include <cstring>
#include <new>
#include <optional>

#include "disk/scsi_disk.h"
#include "ntport/aligned_buffer.h"
#include "ntport/inquiry_data.h"
#include "ntport/inquiry_requests.h"
#include "ntport/open_modes.h"
#include "ntport/pass_through.h"
#include "ntport/serial_number.h"
#include "ntport/unit_device_name.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"

namespace tlx {
namespace {

constexpr std::uint8_t kDirectAccess = 0;
constexpr std::uint8_t kOpticalMemory = 7;
constexpr std::uint32_t kUnsetWord = 0xFFFFFFFFu;
constexpr std::uint32_t kLargestAlignmentMask = 0xFFF;

// MODE SENSE(6) of the Informational Exceptions Control page: the 4-byte
// header, one 8-byte block descriptor, then the page, whose code is byte 12.
constexpr std::uint32_t kModeSenseLength = 24;
constexpr std::size_t kModePageCodeByte = 12;
constexpr std::uint8_t kInformationalExceptionsControlPage = 0x1C;
constexpr std::uint8_t kPageCodeMask = 0x3F;

// LOG SENSE of the Informational Exceptions page, cumulative values.
constexpr std::uint32_t kLogSenseLength = 10;
constexpr std::size_t kLogPageLengthLow = 3;
constexpr std::uint8_t kShortestIeLogPage = 6;
constexpr std::size_t kIeAsc = 8;
constexpr std::size_t kIeAscq = 9;

// The standard INQUIRY fields.
constexpr std::size_t kInquiryRemovable = 1;
constexpr std::uint8_t kRemovableBit = 0x80;
constexpr std::size_t kInquiryFlags = 7;
constexpr std::uint8_t kWide32Bit = 0x40;
constexpr std::uint8_t kWide16Bit = 0x20;

bool HasIeControlPage(const std::uint8_t* modeData) {
  return (modeData[kModePageCodeByte] & kPageCodeMask) == kInformationalExceptionsControlPage;
}

}  // namespace

CNtScsiLun::CNtScsiLun(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                       std::uint8_t lun, std::uint32_t ideFlag, const std::string* deviceName)
    : portNumber_(portNumber),
      pathId_(pathId),
      targetId_(targetId),
      lun_(lun),
      deviceName_(deviceName ? *deviceName : std::string()),
      ideFlag_(ideFlag) {
  fixedWords_.fill(kUnsetWord);
  Refresh();
  if (present_ != 0 && (deviceType_ == kDirectAccess || deviceType_ == kOpticalMemory)) {
    disk_.reset(new (std::nothrow)
                    CScsiDisk(portNumber_, pathId_, targetId_, lun_, ideFlag_, nullptr));
    if (disk_ && !disk_->IsPresent()) {
      disk_->Destroy();
      disk_.reset();
    }
  }
}

CNtScsiLun::~CNtScsiLun() {
  if (disk_) disk_->Destroy();
  disk_.reset();
}

std::uint32_t CNtScsiLun::GetFixedWord(int index) const {
  if (index < 1 || index > static_cast<int>(fixedWords_.size())) return kUnsetWord;
  return fixedWords_[static_cast<std::size_t>(index - 1)];
}

bool CNtScsiLun::EnsureDeviceName() {
  if (deviceName_.empty()) {
    BuildUnitDeviceName(deviceName_, portNumber_, pathId_, targetId_, lun_);
  }
  return !deviceName_.empty();
}

void CNtScsiLun::Refresh() {
  present_ = 0;
  alignmentMask_ = 0;
  unitStatus_ = kUnitStatusNoReport;
  deviceType_ = 0;
  productId_.clear();
  revision_.clear();
  vendorId_.clear();
  serialNumber_.clear();
  fixedWords_.fill(kUnsetWord);
  busWidth_ = kBusWidthUnknown;
  ieSupported_ = 0;
  ieSenseCode_ = 0;
  removable_ = 0;

  ReadInquiryData();
  // A unit without a device name cannot be opened.
  if (EnsureDeviceName()) {
    const win::Handle unit = OpenForReadWrite(deviceName_);
    if (unit != win::kInvalidHandleValue) {
      ReadCapabilities(unit);
      // Addressed to this unit: through a port device 0, 0, 0 would be
      // another unit's serial number.
      ReadUnitSerialNumber(unit, serialNumber_, ideFlag_, ScsiAddress{pathId_, targetId_, lun_});
      ieSupported_ = TestIeSupport() ? 1 : 0;
      if (ieSupported_ != 0) PollIeLog(unit);
      CloseDevice(unit);
    }
  }
  // Present whatever the steps above found.
  present_ = 1;
}

void CNtScsiLun::ReadInquiryData() {
  std::uint8_t buffer[win::kInquiryDataBufferSize] = {};
  std::uint32_t returned = 0;
  if (!ReadPortInquiryData(portNumber_, buffer, sizeof(buffer), &returned)) return;
  InquiryEntry entry;
  if (!InquiryDataView(buffer, returned).FindUnit(pathId_, targetId_, lun_, &entry)) return;

  // Only the bytes the entry holds are read: a short INQUIRY gives the fields
  // it has, the rest stay empty or zero. The texts keep their blanks.
  const ByteReader& inquiry = entry.inquiry;
  deviceType_ = inquiry.U8(0).value_or(0) & 0x1F;
  removable_ = (inquiry.U8(kInquiryRemovable).value_or(0) & kRemovableBit) != 0 ? 1 : 0;
  vendorId_ = inquiry.Text(8, 8);
  productId_ = inquiry.Text(16, 16);
  revision_ = inquiry.Text(32, 4);
  const std::uint8_t flags = inquiry.U8(kInquiryFlags).value_or(0);
  busWidth_ = (flags & (kWide32Bit | kWide16Bit)) != 0 ? kBusWidthWide : kBusWidthNarrow;
}

void CNtScsiLun::ReadCapabilities(win::Handle handle) {
  std::uint8_t capabilities[win::kCapabilitiesBufferSize] = {};
  std::uint32_t returned = 0;
  if (!platform::Current().DeviceIoControl(handle, win::kIoctlScsiGetCapabilities, nullptr, 0,
                                           capabilities, sizeof(capabilities), &returned)) {
    return;
  }
  const ByteReader reply(capabilities,
                         returned < sizeof(capabilities) ? returned : sizeof(capabilities));
  // The mask sizes the MODE SENSE and LOG SENSE buffers. Adapters align to at
  // most a page; a larger value is treated as unread. Whatever bits a mask
  // within a page sets, the aligned buffer has none of them set.
  const std::optional<std::uint32_t> mask = reply.U32Le(win::kCapabilitiesAlignmentMask);
  if (mask && *mask <= kLargestAlignmentMask) alignmentMask_ = *mask;
}

bool CNtScsiLun::TestIeSupport() {
  if (deviceType_ != kDirectAccess || ideFlag_ != 0) return false;
  RawBuffer raw;
  std::uint8_t* modeData = AllocAlignedBuffer(kModeSenseLength, alignmentMask_, raw);
  if (modeData == nullptr) return false;
  std::memset(modeData, 0, kModeSenseLength);
  return ModeSenseIe(modeData) == 0 && HasIeControlPage(modeData);
}

std::uint32_t CNtScsiLun::ModeSenseIe(std::uint8_t* buffer) {
  if (ideFlag_ != 0 || buffer == nullptr) return 2;
  if (!EnsureDeviceName()) return 10;
  const win::Handle unit = OpenForReadWrite(deviceName_);
  if (unit == win::kInvalidHandleValue) return 10;
  win::PassThroughDirectRequest request =
      MakePassThroughDirect(ScsiAddress{pathId_, targetId_, lun_},
                            {0x1A, 0x00, kInformationalExceptionsControlPage, 0x00,
                             static_cast<std::uint8_t>(kModeSenseLength), 0x00},
                            buffer, kModeSenseLength);
  const bool sent = SendPassThroughDirect(unit, request);
  CloseDevice(unit);
  return sent && HasIeControlPage(buffer) ? 0 : 2;
}

void CNtScsiLun::PollIeLog(win::Handle handle) {
  if (ideFlag_ != 0) {
    ieSupported_ = 0;
    ieSenseCode_ = 0;
    return;
  }
  RawBuffer raw;
  std::uint8_t* log = AllocAlignedBuffer(kLogSenseLength, alignmentMask_, raw);
  if (log == nullptr) return;
  std::memset(log, 0, kLogSenseLength);
  win::PassThroughDirectRequest request =
      MakePassThroughDirect(ScsiAddress{pathId_, targetId_, lun_},
                            {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00,
                             static_cast<std::uint8_t>(kLogSenseLength), 0x00},
                            log, kLogSenseLength);
  if (!SendPassThroughDirect(handle, request) ||
      request.sptd.ScsiStatus == win::kScsiStatusCheckCondition) {
    // The unit no longer answers the page: stop asking, keep the last code.
    ieSupported_ = 0;
    ieSenseCode_ = 0;
    return;
  }
  ieSupported_ = 1;
  if (log[kLogPageLengthLow] < kShortestIeLogPage) {
    ieSenseCode_ = 0;
    unitStatus_ = kUnitStatusNoException;
    return;
  }
  const std::uint8_t asc = log[kIeAsc];
  ieSenseCode_ = static_cast<std::uint16_t>(asc << 8 | log[kIeAscq]);
  unitStatus_ = asc == 0 || asc == 1 ? kUnitStatusNoException : kUnitStatusException;
}

std::uint8_t CNtScsiLun::FetchUnitStatus() {
  if (ieSupported_ == 0) return unitStatus_;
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
