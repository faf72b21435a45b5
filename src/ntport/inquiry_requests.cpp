#include "ntport/inquiry_requests.h"

#include <string>

#include "ntport/open_modes.h"
#include "ntport/port_device_name.h"
#include "platform/platform.h"

namespace tlx {

bool GetInquiryData(win::Handle handle, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t* returned) {
  std::uint32_t count = 0;
  if (returned) *returned = 0;
  if (handle == win::kInvalidHandleValue || buffer == nullptr || size == 0) return false;
  const bool ok = platform::Current().DeviceIoControl(handle, win::kIoctlScsiGetInquiryData,
                                                      nullptr, 0, buffer, size, &count);
  // A driver that claims more than the buffer holds is held to the buffer.
  if (returned) *returned = count < size ? count : size;
  return ok;
}

bool ReadPortInquiryData(std::uint8_t portNumber, std::uint8_t* buffer, std::uint32_t size,
                         std::uint32_t* returned) {
  const win::Handle port = OpenForReading(PortDeviceName(portNumber));
  const bool ok = GetInquiryData(port, buffer, size, returned);
  CloseDevice(port);
  return ok;
}

}  // namespace tlx
