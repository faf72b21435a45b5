/*
 * Makes a single open, request and close against a port device through the current platform, and
 * tells a refused open apart from a failed request.
 */
#include "ntport/scan_inquiry_data.h"

#include "platform/platform.h"

namespace tlx {

ScanReadResult ReadScanInquiryData(const std::string& portDeviceName, ScanInquiryData& data) {
  platform::Platform& os = platform::Current();
  const win::Handle port =
      os.CreateFileA(portDeviceName.c_str(), win::kGenericRead | win::kGenericWrite,
                     win::kFileShareRead | win::kFileShareWrite, win::kOpenExisting, 0);
  if (port == win::kInvalidHandleValue) return ScanReadResult::kOpenFailed;
  std::uint32_t returned = 0;
  // One request into the fixed buffer; a reply too large for it is not retried.
  const bool ok =
      os.DeviceIoControl(port, win::kIoctlScsiGetInquiryData, nullptr, 0, data.buffer.data(),
                         static_cast<std::uint32_t>(data.buffer.size()), &returned);
  os.CloseHandle(port);
  // Both failure results leave `data.returned` as the caller passed it.
  if (!ok) return ScanReadResult::kRequestFailed;
  // Clamped so that it can serve as a length into the buffer: with 512 bytes, a reported 600 is
  // stored as 512 and 96 stays 96.
  data.returned =
      returned < data.buffer.size() ? returned : static_cast<std::uint32_t>(data.buffer.size());
  return ScanReadResult::kOk;
}

}  // namespace tlx
