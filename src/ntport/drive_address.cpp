#include "ntport/drive_address.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "ntport/build_cache.h"
#include "ntport/inquiry_data_equal.h"
#include "ntport/inquiry_requests.h"
#include "ntport/open_modes.h"
#include "ntport/pass_through.h"
#include "ntport/port_device_name.h"
#include "ntport/port_registry.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"

namespace tlx {
namespace {

constexpr std::uint32_t kBufferSize = win::kInquiryDataBufferSize;

bool IdeChannelOfPort(std::uint8_t portNumber) {
  BuildCache* cache = ActiveBuildCache();
  if (cache) {
    // Tests whether an answer is kept, not what it says: a kept false also returns here.
    if (const std::optional<bool> kept = cache->PortIsIdeChannel(portNumber)) return *kept;
  }
  std::uint32_t ioAddress = 0;
  std::string driverName;
  ReadPortRegistry(portNumber, &ioAddress, driverName, nullptr);
  const bool ide = IsIdeChannel(ioAddress, driverName);
  if (cache) cache->KeepPortIsIdeChannel(portNumber, ide);
  return ide;
}

}  // namespace

std::optional<DriveAddress> ParseScsiAddress(const std::uint8_t* reply, std::uint32_t size) {
  namespace sa = win::scsi_address;
  const ByteReader reader(reply, size);
  if (!reader.Has(0, sa::kSize)) return std::nullopt;
  DriveAddress address;
  address.portNumber = *reader.U8(sa::kPortNumber);
  address.unit =
      ScsiAddress{*reader.U8(sa::kPathId), *reader.U8(sa::kTargetId), *reader.U8(sa::kLun)};
  return address;
}

namespace {

enum class PortSearch { kFound, kNotFound, kNoMemory };

// The port whose inquiry data equal the handle's, and whether it is an IDE
// channel (asked while the port is still open, as it always was).
PortSearch FindPortByInquiryData(win::Handle handle, std::uint8_t* portNumber,
                                 std::uint32_t* ideFlag) {
  std::unique_ptr<std::uint8_t[]> drive(new (std::nothrow) std::uint8_t[kBufferSize]);
  if (!drive) return PortSearch::kNoMemory;
  std::uint32_t driveLength = 0;
  if (!GetInquiryData(handle, drive.get(), kBufferSize, &driveLength)) return PortSearch::kNotFound;
  std::unique_ptr<std::uint8_t[]> port(new (std::nothrow) std::uint8_t[kBufferSize]);
  if (!port) return PortSearch::kNoMemory;

  BuildCache* cache = ActiveBuildCache();
  // The port number is a u8: the search ends after port 255 at the latest.
  for (unsigned number = 0; number <= 0xFF; ++number) {
    const std::uint8_t n = static_cast<std::uint8_t>(number);
    // The comparison clears bytes in both buffers: a kept reply is compared
    // through a copy.
    const InquiryDataReply* kept = cache ? cache->PortInquiry(n) : nullptr;
    win::Handle portHandle = win::kInvalidHandleValue;
    std::uint32_t portLength = 0;
    bool read = kept != nullptr;
    if (kept) {
      portLength = kept->returned;
      std::memcpy(port.get(), kept->data.data(), portLength);
    } else {
      portHandle = OpenForReading(PortDeviceName(n));
      if (portHandle == win::kInvalidHandleValue) return PortSearch::kNotFound;
      read = GetInquiryData(portHandle, port.get(), kBufferSize, &portLength);
      if (read && cache) cache->KeepPortInquiry(n, port.get(), portLength);
    }
    const bool match = read && portLength == driveLength &&
                       InquiryDataEqual(port.get(), drive.get(), portLength, driveLength);
    if (match) {
      if (portNumber) *portNumber = n;
      if (ideFlag) *ideFlag = IdeChannelOfPort(n) ? 1 : 0;
    }
    CloseDevice(portHandle);
    if (match) return PortSearch::kFound;
  }
  return PortSearch::kNotFound;
}

// IOCTL_SCSI_GET_ADDRESS through the handle.
std::optional<DriveAddress> ReadOwnAddress(win::Handle handle) {
  std::uint8_t reply[win::scsi_address::kSize] = {};
  std::uint32_t returned = 0;
  if (!platform::Current().DeviceIoControl(handle, win::kIoctlScsiGetAddress, nullptr, 0, reply,
                                           sizeof(reply), &returned)) {
    return std::nullopt;
  }
  return ParseScsiAddress(reply, returned < sizeof(reply) ? returned : sizeof(reply));
}

}  // namespace

bool FindPortOfDrive(win::Handle handle, std::uint8_t* portNumber, std::uint32_t* ideFlag,
                     std::optional<ScsiAddress>* ownAddress) {
  if (ownAddress) ownAddress->reset();
  const PortSearch search = FindPortByInquiryData(handle, portNumber, ideFlag);
  if (search != PortSearch::kNotFound) return search == PortSearch::kFound;
  const std::optional<DriveAddress> own = ReadOwnAddress(handle);
  if (!own) return false;
  if (portNumber) *portNumber = own->portNumber;
  if (ideFlag) *ideFlag = IdeChannelOfPort(own->portNumber) ? 1 : 0;
  if (ownAddress) *ownAddress = own->unit;
  return true;
}

std::uint32_t ReadUnitAddress(win::Handle handle, ScsiAddress* unit) {
  // TEST UNIT READY transfers no data; it is sent for the address fields. The request goes out as
  // 0, 0, 0, and the values read back below are those the driver put in.
  win::PassThroughRequest request = MakePassThrough(ScsiAddress{}, scsi::TestUnitReadyCdb());
  if (!SendPassThrough(handle, request)) {
    // A failure must not read as success, even when the error code is lost.
    const std::uint32_t error = platform::Current().GetLastError();
    // Callers take 0 as success, so a lost error code becomes a general failure. `unit` is not
    // written on this path.
    return error != 0 ? error : static_cast<std::uint32_t>(win::kErrorGenFailure);
  }
  unit->pathId = request.spt.PathId;
  unit->targetId = request.spt.TargetId;
  unit->lun = request.spt.Lun;
  return 0;
}

std::uint32_t ReadDriveAddress(win::Handle handle, DriveAddress* address) {
  std::optional<ScsiAddress> own;
  if (!FindPortOfDrive(handle, &address->portNumber, nullptr, &own)) {
    *address = DriveAddress{};
    address->unit = ScsiAddress{0xFF, 0xFF, 0xFF};
    return 1;
  }
  if (own) {
    address->unit = *own;
    return 0;
  }
  return ReadUnitAddress(handle, &address->unit);
}

std::uint32_t GetDriveScsiAddress(win::Handle handle, std::uint8_t* portNumber,
                                  std::uint8_t* pathId, std::uint8_t* targetId, std::uint8_t* lun) {
  DriveAddress address;
  // Starts from the caller's values because a failed pass-through leaves them alone: with 1, 2, 0
  // passed in and port 3 matched, the caller gets port 3, the same 1, 2, 0 and the error code.
  // Without a matching port all three become 0xFF and the result is 1.
  address.unit = ScsiAddress{*pathId, *targetId, *lun};
  const std::uint32_t result = ReadDriveAddress(handle, &address);
  *portNumber = address.portNumber;
  *pathId = address.unit.pathId;
  *targetId = address.unit.targetId;
  *lun = address.unit.lun;
  return result;
}

}  // namespace tlx
