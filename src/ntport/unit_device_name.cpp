#include "ntport/unit_device_name.h"

#include <array>

#include "ntport/build_cache.h"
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

// The address of physical drive `number` through an open handle, kept for
// the rest of a build when it was read.
std::uint32_t DriveAddressOf(win::Handle drive, unsigned number, BuildCache* cache,
                             DriveAddress* address) {
  const std::uint32_t result = ReadDriveAddress(drive, address);
  if (result == 0 && cache) cache->KeepPhysicalDrive(number, *address);
  return result;
}

bool Carries(const DriveAddress& drive, std::uint8_t portNumber, std::uint8_t pathId,
             std::uint8_t targetId, std::uint8_t lun) {
  return drive.portNumber == portNumber && drive.unit.pathId == pathId &&
         drive.unit.targetId == targetId && drive.unit.lun == lun;
}

// Physical drives 0, 1, 2, ... up to the first that cannot be opened. A drive
// whose address this build has read is not asked again.
void FindPhysicalDrive(std::string& name, std::uint8_t portNumber, std::uint8_t pathId,
                       std::uint8_t targetId, std::uint8_t lun) {
  BuildCache* cache = ActiveBuildCache();
  for (unsigned number = 0;; ++number) {
    if (const DriveAddress* kept = cache ? cache->PhysicalDrive(number) : nullptr) {
      if (Carries(*kept, portNumber, pathId, targetId, lun)) {
        name = PhysicalDriveName(number);
        return;
      }
      continue;
    }
    name = PhysicalDriveName(number);
    const win::Handle drive = OpenForReadWrite(name);
    if (drive == win::kInvalidHandleValue) {
      name.clear();
      return;
    }
    DriveAddress address;
    bool match = false;
    if (DriveAddressOf(drive, number, cache, &address) == 0) {
      match = Carries(address, portNumber, pathId, targetId, lun);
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
  InquiryDataReply reply;
  if (!ReadPortInquiryData(portNumber, reply)) return 0;

  InquiryEntry unit;
  if (!InquiryDataView(reply.data.data(), reply.returned).FindUnit(pathId, targetId, lun, &unit)) {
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
