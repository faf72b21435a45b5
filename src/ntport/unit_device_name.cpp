#include "ntport/unit_device_name.h"

#include <array>

#include "bus/port_device_name.h"
#include "ntport/device_names.h"
#include "ntport/drive_address.h"
#include "ntport/inquiry_data.h"
#include "ntport/inquiry_requests.h"
#include "ntport/open_modes.h"

namespace tlx {
namespace {

constexpr std::uint8_t kDirectAccess = 0;
constexpr std::uint8_t kOpticalMemory = 7;

// Physical drives 0, 1, 2, ... up to the first that cannot be opened.
void FindPhysicalDrive(std::string& name, std::uint8_t portNumber, std::uint8_t targetId,
                       std::uint8_t lun) {
  for (unsigned number = 0;; ++number) {
    name = PhysicalDriveName(number);
    const win::Handle drive = OpenForReadWrite(name);
    if (drive == win::kInvalidHandleValue) {
      name.clear();
      return;
    }
    std::uint8_t drivePort = 0;
    std::uint8_t driveTarget = 0;
    std::uint8_t driveLun = 0;
    bool match = false;
    if (GetDriveScsiAddress(drive, &drivePort, &driveTarget, &driveLun) == 0) {
      match = drivePort == portNumber && driveTarget == targetId && driveLun == lun;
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
  const std::uint8_t deviceType = unit.inquiry.U8(0).value_or(0) & 0x1F;
  if (deviceType == kDirectAccess || deviceType == kOpticalMemory) {
    FindPhysicalDrive(name, portNumber, targetId, lun);
  } else {
    BuildPortDeviceName(portNumber, name);
  }
  return name.size();
}

}  // namespace tlx
