#include "ntport/unit_device_name.h"

#include <array>

#include "ntport/device_names.h"
#include "ntport/drive_address.h"
#include "ntport/inquiry_data.h"
#include "ntport/inquiry_requests.h"
#include "ntport/open_modes.h"
#include "ntport/port_device_name.h"
#include "scsi/scsi_commands.h"
#include "scsi/scsi_replies.h"

namespace tlx {
namespace {

// Physical drives 0, 1, 2, ... up to the first that cannot be opened.
void FindPhysicalDrive(std::string& name, std::uint8_t portNumber, std::uint8_t pathId,
                       std::uint8_t targetId, std::uint8_t lun) {
  for (unsigned number = 0;; ++number) {
    name = PhysicalDriveName(number);
    const win::Handle drive = OpenForReadWrite(name);
    if (drive == win::kInvalidHandleValue) {
      name.clear();
      return;
    }
    std::uint8_t drivePort = 0;
    std::uint8_t drivePath = 0;
    std::uint8_t driveTarget = 0;
    std::uint8_t driveLun = 0;
    bool match = false;
    if (GetDriveScsiAddress(drive, &drivePort, &drivePath, &driveTarget, &driveLun) == 0) {
      match = drivePort == portNumber && drivePath == pathId && driveTarget == targetId &&
              driveLun == lun;
    } else {
      name.clear();
    }
    CloseDevice(drive);
    if (match) return;
  }
}

}  // namespace

std::size_t BuildUnitDeviceName(std::string& name, std::uint8_t portNumber, std::uint8_t pathId,
                                std::uint8_t targetId, std::uint8_t lun) {
  std::array<std::uint8_t, win::kInquiryDataBufferSize> buffer{};
  std::uint32_t returned = 0;
  if (!ReadPortInquiryData(portNumber, buffer.data(), buffer.size(), &returned)) return 0;

  InquiryEntry unit;
  if (!InquiryDataView(buffer.data(), returned).FindUnit(pathId, targetId, lun, &unit)) {
    name.clear();
    return 0;
  }
  // An entry without INQUIRY bytes reads as a direct-access unit.
  const std::uint8_t deviceType = scsi::ParseStandardInquiry(unit.inquiry).deviceType;
  if (deviceType == scsi::kDirectAccess || deviceType == scsi::kOpticalMemory) {
    FindPhysicalDrive(name, portNumber, pathId, targetId, lun);
  } else {
    name = PortDeviceName(portNumber);
  }
  return name.size();
}

}  // namespace tlx
