#include "ntport/drive_address.h"

#include <memory>
#include <new>
#include <string>

#include "ntport/inquiry_data_equal.h"
#include "ntport/inquiry_requests.h"
#include "ntport/open_modes.h"
#include "ntport/pass_through.h"
#include "ntport/port_device_name.h"
#include "ntport/port_registry.h"
#include "platform/platform.h"

namespace tlx {
namespace {

constexpr std::uint32_t kBufferSize = win::kInquiryDataBufferSize;

bool IdeChannelOfPort(std::uint8_t portNumber) {
  std::uint32_t ioAddress = 0;
  std::string driverName;
  ReadPortRegistry(portNumber, &ioAddress, driverName, nullptr);
  return IsIdeChannel(ioAddress, driverName);
}

}  // namespace

bool FindPortOfDrive(win::Handle handle, std::uint8_t* portNumber, std::uint32_t* ideFlag) {
  std::unique_ptr<std::uint8_t[]> drive(new (std::nothrow) std::uint8_t[kBufferSize]);
  if (!drive) return false;
  std::uint32_t driveLength = 0;
  if (!GetInquiryData(handle, drive.get(), kBufferSize, &driveLength)) return false;
  std::unique_ptr<std::uint8_t[]> port(new (std::nothrow) std::uint8_t[kBufferSize]);
  if (!port) return false;

  // The port number is a u8: the search ends after port 255 at the latest.
  for (unsigned number = 0; number <= 0xFF; ++number) {
    const std::uint8_t n = static_cast<std::uint8_t>(number);
    const win::Handle portHandle = OpenForReading(PortDeviceName(n));
    if (portHandle == win::kInvalidHandleValue) return false;
    std::uint32_t portLength = 0;
    const bool match = GetInquiryData(portHandle, port.get(), kBufferSize, &portLength) &&
                       portLength == driveLength &&
                       InquiryDataEqual(port.get(), drive.get(), portLength, driveLength);
    if (match) {
      if (portNumber) *portNumber = n;
      if (ideFlag) *ideFlag = IdeChannelOfPort(n) ? 1 : 0;
    }
    CloseDevice(portHandle);
    if (match) return true;
  }
  return false;
}

std::uint32_t GetDriveScsiAddress(win::Handle handle, std::uint8_t* portNumber,
                                  std::uint8_t* pathId, std::uint8_t* targetId, std::uint8_t* lun) {
  if (!FindPortOfDrive(handle, portNumber, nullptr)) {
    *portNumber = 0xFF;
    *pathId = 0xFF;
    *targetId = 0xFF;
    *lun = 0xFF;
    return 1;
  }
  win::PassThroughRequest request = MakePassThrough(ScsiAddress{}, scsi::TestUnitReadyCdb());
  if (!SendPassThrough(handle, request)) {
    // A failure must not read as success, even when the error code is lost.
    const std::uint32_t error = platform::Current().GetLastError();
    return error != 0 ? error : static_cast<std::uint32_t>(win::kErrorGenFailure);
  }
  *pathId = request.spt.PathId;
  *targetId = request.spt.TargetId;
  *lun = request.spt.Lun;
  return 0;
}

}  // namespace tlx
