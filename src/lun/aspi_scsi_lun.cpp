#include "lun/aspi_scsi_lun.h"

#include <new>
#include <optional>
#include <string>

#include "aspi/srb_transport.h"
#include "disk/scsi_disk.h"
#include "lun/unit_steps.h"
#include "scsi/scsi_commands.h"
#include "scsi/unit_steps.h"

namespace tlx {
namespace {

// The peripheral device type of a unit whose INQUIRY did not complete.
constexpr std::uint8_t kNoInquiryDeviceType = 0x7F;

}  // namespace

CAspiScsiLun::CAspiScsiLun(const UnitAddress& address) {
  LunAttributes& a = attributes_;
  CopyUnitAddress(address, a);
  // Every unit the manager reports stays in the tree.
  a.present = true;
  library_.reset(new (std::nothrow) CAspiLibrary());
  Discover();
  AddDiskOfUnit(address, a);
}

CAspiScsiLun::~CAspiScsiLun() {
  DestroyDiskOfUnit(attributes_);
  library_.reset();
}

SrbTransport CAspiScsiLun::Transport() {
  const LunAttributes& a = attributes_;
  return SrbTransport(library_.get(), a.portNumber, a.targetId, a.lun);
}

void CAspiScsiLun::Discover() {
  LunAttributes& a = attributes_;
  a.deviceType = kNoInquiryDeviceType;
  if (!ReadInquiryData()) return;
  ReadSerialNumber();
  a.ieSupported = TestIeSupport() ? 1 : 0;
  if (a.ieSupported != 0) PollIeLog();
}

bool CAspiScsiLun::ReadInquiryData() {
  SrbTransport transport = Transport();
  const std::optional<scsi::StandardInquiry> inquiry =
      scsi::ReadStandardInquiry(transport, kAspiUnitRules, attributes_.lun);
  if (!inquiry) return false;
  ApplyStandardInquiry(*inquiry, kAspiUnitRules, attributes_);
  return true;
}

void CAspiScsiLun::ReadSerialNumber() {
  // Taken from within the buffer only: a longer announced length is cut at
  // the 40 bytes after the header. Not trimmed.
  SrbTransport transport = Transport();
  ReadSerialNumberInto(transport, kAspiUnitRules, attributes_);
}

bool CAspiScsiLun::TestIeSupport() {
  if (!AsksForIeControlPage(attributes_)) return false;
  SrbTransport transport = Transport();
  return scsi::AnswersIeControlPage(transport, kAspiUnitRules);
}

void CAspiScsiLun::PollIeLog() {
  SrbTransport transport = Transport();
  PollIeLogInto(transport, kAspiUnitRules, attributes_, unitStatus_);
}

std::uint8_t CAspiScsiLun::FetchUnitStatus() {
  if (attributes_.ieSupported != 0) PollIeLog();
  return unitStatus_;
}

}  // namespace tlx
