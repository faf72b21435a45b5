#include "ntport/serial_number.h"

#include <cstring>

#include "ntport/aligned_buffer.h"
#include "ntport/open_modes.h"
#include "ntport/trim.h"
#include "platform/byte_reader.h"

namespace tlx {
namespace {

// The INQUIRY allocation length.
constexpr std::uint32_t kPageBufferSize = 128;
constexpr std::size_t kPageLength = 3;
constexpr std::size_t kSerialNumberStart = 4;

}  // namespace

std::uint32_t ReadUnitSerialNumber(win::Handle handle, std::string& serialNumber,
                                   std::uint32_t skip, const ScsiAddress& address) {
  if (skip != 0) {
    serialNumber.clear();
    return kSerialNotAsked;
  }
  RawBuffer raw;
  std::uint8_t* data = AllocAlignedBuffer(kPageBufferSize, 0, raw);
  if (data == nullptr) return kSerialFailed;
  std::memset(data, 0, kPageBufferSize);

  win::PassThroughDirectRequest request = MakePassThroughDirect(
      address, {0x12, 0x01, 0x80, 0x00, kPageBufferSize, 0x00}, data, kPageBufferSize);
  if (!SendPassThroughDirect(handle, request)) return kSerialFailed;
  if (request.sptd.ScsiStatus == win::kScsiStatusCheckCondition) return kSerialCheckCondition;

  // The port driver reports in DataTransferLength how many bytes came back.
  const std::uint32_t transferred = request.sptd.DataTransferLength;
  const ByteReader page(data, transferred < kPageBufferSize ? transferred : kPageBufferSize);
  const std::size_t announced = page.U8(kPageLength).value_or(0);
  serialNumber = page.Text(kSerialNumberStart, announced);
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
