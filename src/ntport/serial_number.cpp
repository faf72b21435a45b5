#include "ntport/serial_number.h"

#include <cstring>

#include "ntport/open_modes.h"
#include "ntport/trim.h"
#include "platform/byte_reader.h"
#include "scsi/scsi_commands.h"
#include "scsi/scsi_replies.h"

namespace tlx {
namespace {

// The INQUIRY allocation length.
constexpr std::uint32_t kPageBufferSize = 128;

}  // namespace

std::uint32_t ReadUnitSerialNumber(win::Handle handle, std::string& serialNumber,
                                   std::uint32_t skip, const ScsiAddress& address,
                                   std::uint32_t alignmentMask) {
  if (skip != 0) {
    serialNumber.clear();
    return kSerialNotAsked;
  }
  RawBuffer raw;
  std::uint8_t* data = AllocAlignedBuffer(kPageBufferSize, alignmentMask, raw);
  if (data == nullptr) return kSerialFailed;
  std::memset(data, 0, kPageBufferSize);

  win::PassThroughDirectRequest request = MakePassThroughDirect(
      address, scsi::UnitSerialNumberCdb(kPageBufferSize, 0), data, kPageBufferSize);
  if (!SendPassThroughDirect(handle, request)) return kSerialFailed;
  if (request.sptd.ScsiStatus == win::kScsiStatusCheckCondition) return kSerialCheckCondition;

  serialNumber = scsi::ParseUnitSerialNumber(ReturnedData(request, data, kPageBufferSize));
  TrimTrailing(serialNumber);
  TrimLeading(serialNumber);
  return kSerialRead;
}

std::uint32_t ReadSerialNumberByName(std::string deviceName, std::string& serialNumber,
                                     std::uint32_t skip) {
  if (skip != 0) {
    serialNumber.clear();
    return kSerialNotAsked;
  }
  if (deviceName.empty()) return kSerialNotAsked;
  const win::Handle handle = OpenForReadWrite(deviceName);
  if (handle == win::kInvalidHandleValue) return kSerialFailed;
  const std::uint32_t result = ReadUnitSerialNumber(handle, serialNumber, 0);
  CloseDevice(handle);
  return result;
}

}  // namespace tlx
