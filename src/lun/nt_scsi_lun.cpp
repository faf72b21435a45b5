#include "lun/nt_scsi_lun.h"

#include <optional>

#include "disk/scsi_disk.h"
#include "lun/unit_steps.h"
#include "ntport/inquiry_data.h"
#include "ntport/inquiry_requests.h"
#include "ntport/open_modes.h"
#include "ntport/pass_through_transport.h"
#include "ntport/unit_device_name.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"
#include "scsi/scsi_commands.h"
#include "scsi/scsi_replies.h"
#include "scsi/unit_steps.h"

namespace tlx {

CNtScsiLun::CNtScsiLun(const UnitAddress& address, const std::string* deviceName)
    : deviceName_(deviceName ? *deviceName : std::string()) {
  LunAttributes& a = attributes_;
  CopyUnitAddress(address, a);
  Discover();
  AddDiskOfUnit(address, a);
}

CNtScsiLun::~CNtScsiLun() {
  DestroyDiskOfUnit(attributes_);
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
      PassThroughTransport transport(unit, Address(), alignmentMask_);
      ReadSerialNumberInto(transport, kNtUnitRules, a);
      a.ieSupported = TestIeSupport() ? 1 : 0;
      if (a.ieSupported != 0) PollIeLogInto(transport, kNtUnitRules, a, unitStatus_);
      CloseDevice(unit);
    }
  }
  // Present whatever the steps above found.
  a.present = true;
}

void CNtScsiLun::ReadInquiryData() {
  LunAttributes& a = attributes_;
  InquiryDataReply reply;
  if (!ReadPortInquiryData(a.portNumber, reply)) return;
  InquiryEntry entry;
  if (!InquiryDataView(reply.data.data(), reply.returned)
           .FindUnit(a.pathId, a.targetId, a.lun, &entry))
    return;

  // Only the bytes the entry holds are read: a short INQUIRY gives the fields
  // it has, the rest stay empty or zero.
  ApplyStandardInquiry(scsi::ParseStandardInquiry(entry.inquiry), kNtUnitRules, a);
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
  if (!AsksForIeControlPage(attributes_)) return false;
  // Kept as it is: the MODE SENSE goes through a second handle of its own,
  // opened and closed around it, while the unit's first handle stays open.
  const win::Handle unit = OpenForReadWrite(deviceName_);
  if (unit == win::kInvalidHandleValue) return false;
  PassThroughTransport transport(unit, Address(), alignmentMask_);
  const bool answers = scsi::AnswersIeControlPage(transport, kNtUnitRules);
  CloseDevice(unit);
  return answers;
}

std::uint8_t CNtScsiLun::FetchUnitStatus() {
  if (attributes_.ieSupported == 0) return unitStatus_;
  if (EnsureDeviceName()) {
    const win::Handle unit = OpenForReadWrite(deviceName_);
    if (unit != win::kInvalidHandleValue) {
      PassThroughTransport transport(unit, Address(), alignmentMask_);
      PollIeLogInto(transport, kNtUnitRules, attributes_, unitStatus_);
      CloseDevice(unit);
    }
  }
  return unitStatus_;
}

}  // namespace tlx
