#include "disk/aspi_scsi_disk.h"

#include <new>

#include "aspi/drive_map.h"
#include "aspi/srb_queries.h"
#include "aspi/srb_records.h"
#include "aspi/srb_transport.h"
#include "scsi/unit_steps.h"

namespace tlx {
namespace {

// SRB_DriveFlags: the disk is under Int 13h control, with or without DOS access.
constexpr std::uint8_t kUnderInt13 = 0x03;

}  // namespace

CAspiScsiDisk::CAspiScsiDisk(const UnitAddress& address) {
  DiskAttributes& a = attributes_;
  CopyUnitAddress(address, a);
  // Every direct-access or optical-memory unit the manager reports has a disk.
  a.present = true;
  library_.reset(new (std::nothrow) CAspiLibrary());
  MapDriveLetters();
  RefreshSize();
}

CAspiScsiDisk::~CAspiScsiDisk() {
  library_.reset();
}

CAspiLibrary* CAspiScsiDisk::Library() {
  if (!library_) library_.reset(new (std::nothrow) CAspiLibrary());
  return library_.get();
}

void CAspiScsiDisk::MapDriveLetters() {
  DiskAttributes& a = attributes_;
  CAspiLibrary* library = Library();
  if (!library) return;
  DiskInfoRecord info{a.portNumber, a.targetId, a.lun, 0, 0, 0, 0};
  CSrbGetDiskInfo request(info);
  // Kept as it is: the SendCommand status is not examined. The block holds
  // zeros when the manager did not answer, and drive flags 0 map nothing.
  library->SendCommand(request);
  request.CopyResults();
  if ((info.driveFlags & kUnderInt13) == 0) return;
  a.driveLetters = MapInt13UnitToDriveLetters(info.int13Unit);
}

std::uint32_t CAspiScsiDisk::RefreshSize() {
  DiskAttributes& a = attributes_;
  SrbTransport transport(Library(), a.portNumber, a.targetId, a.lun);
  a.sizeMb = scsi::ReadCapacitySizeMb(transport, kAspiUnitRules, a.lun);
  return a.sizeMb;
}

}  // namespace tlx
