#include "lun/aspi_scsi_lun.h"

#include <new>
#include <string>

#include "aspi/srb_commands.h"
#include "common/node_list.h"
#include "disk/scsi_disk.h"
#include "platform/byte_reader.h"
#include "scsi/scsi_commands.h"
#include "scsi/scsi_replies.h"

namespace tlx {
namespace {

// The peripheral device type of a unit whose INQUIRY did not complete.
constexpr std::uint8_t kNoInquiryDeviceType = 0x7F;

constexpr std::uint32_t kInquiryLength = 36;
// The page header and at most 40 bytes of serial number.
constexpr std::uint32_t kSerialNumberLength = 44;
// The 4-byte mode parameter header, one 8-byte block descriptor and the page;
// the CDB asks for 16 bytes of it.
constexpr std::uint32_t kModeSenseLength = 24;
constexpr std::uint32_t kLogSenseLength = 10;

}  // namespace

CAspiScsiLun::CAspiScsiLun(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                           std::uint8_t lun, std::uint32_t ideFlag) {
  LunAttributes& a = attributes_;
  a.portNumber = portNumber;
  a.pathId = pathId;
  a.targetId = targetId;
  a.lun = lun;
  a.ideFlag = ideFlag != 0;
  // Every unit the manager reports stays in the tree.
  a.present = true;
  library_.reset(new (std::nothrow) CAspiLibrary());
  Refresh();
  if (a.deviceType == scsi::kDirectAccess || a.deviceType == scsi::kOpticalMemory) {
    a.disk = MakeIfPresent<CScsiDisk>(portNumber, pathId, targetId, lun, ideFlag,
                                      static_cast<const std::string*>(nullptr));
  }
}

CAspiScsiLun::~CAspiScsiLun() {
  if (attributes_.disk) attributes_.disk->Destroy();
  attributes_.disk.reset();
  library_.reset();
}

bool CAspiScsiLun::Send(CSrbFixedCommand& block) {
  if (!library_) return false;
  const std::uint8_t status = library_->SendCommand(block);
  block.CopyResults();
  return status == SS_COMP;
}

void CAspiScsiLun::Refresh() {
  LunAttributes& a = attributes_;
  unitStatus_ = kUnitStatusNoReport;
  a.deviceType = kNoInquiryDeviceType;
  a.productId.clear();
  a.revision.clear();
  a.vendorId.clear();
  a.serialNumber.clear();
  a.fixedWords = UnsetWords<LunAttributes::kFixedWordCount>();
  a.busWidth = kBusWidthUnknown;
  a.ieSupported = 0;
  a.ieSenseCode = 0;
  a.removable = 0;
  if (!ReadInquiryData()) return;
  ReadSerialNumber();
  a.ieSupported = TestIeSupport() ? 1 : 0;
  if (a.ieSupported != 0) PollIeLog();
}

bool CAspiScsiLun::ReadInquiryData() {
  LunAttributes& a = attributes_;
  std::uint8_t data[kInquiryLength];
  CSrbInquiry request(a.portNumber, a.targetId, a.lun, data, sizeof data);
  if (!Send(request)) return false;
  const scsi::StandardInquiry inquiry = scsi::ParseStandardInquiry(ByteReader(data, sizeof data));
  a.deviceType = inquiry.deviceType;
  a.removable = inquiry.removable ? 1 : 0;
  a.vendorId = inquiry.vendorId;
  a.productId = inquiry.productId;
  a.revision = inquiry.revision;
  return true;
}

void CAspiScsiLun::ReadSerialNumber() {
  LunAttributes& a = attributes_;
  if (a.ideFlag) return;
  std::uint8_t page[kSerialNumberLength];
  CSrbUnitSerialNumber request(a.portNumber, a.targetId, a.lun, page, sizeof page);
  // Taken from within the buffer only: a longer announced length is cut at
  // the 40 bytes after the header. Not trimmed.
  if (Send(request)) a.serialNumber = scsi::ParseUnitSerialNumber(ByteReader(page, sizeof page));
}

bool CAspiScsiLun::TestIeSupport() {
  const LunAttributes& a = attributes_;
  if (a.deviceType != scsi::kDirectAccess || a.ideFlag) return false;
  std::uint8_t modeData[kModeSenseLength];
  CSrbModeSenseIE request(a.portNumber, a.targetId, a.lun, modeData, sizeof modeData);
  return Send(request) && scsi::HasIeControlPage(ByteReader(modeData, sizeof modeData));
}

void CAspiScsiLun::PollIeLog() {
  LunAttributes& a = attributes_;
  std::uint8_t page[kLogSenseLength];
  CSrbLogSenseIE request(a.portNumber, a.targetId, a.lun, page, sizeof page);
  if (!Send(request)) return;
  const scsi::IeLogReport report =
      scsi::ParseIeLogPage(ByteReader(page, sizeof page), scsi::kAspiIeLogRules);
  switch (report.kind) {
    case scsi::IeLogKind::kNotThePage:
      return;
    case scsi::IeLogKind::kShortPage:
      a.ieSupported = 1;
      unitStatus_ = kUnitStatusNoReport;
      a.ieSenseCode = 0;
      return;
    case scsi::IeLogKind::kParameter:
      a.ieSupported = 1;
      a.ieSenseCode = report.senseCode;
      unitStatus_ = report.exceptionReported ? kUnitStatusException : kUnitStatusNoException;
      return;
  }
}

std::uint8_t CAspiScsiLun::FetchUnitStatus() {
  if (attributes_.ieSupported != 0) PollIeLog();
  return unitStatus_;
}

}  // namespace tlx
