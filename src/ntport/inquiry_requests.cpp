/*
 * Sends the inquiry request and wraps it in two layers: one opens and closes the port around it,
 * the other puts the build cache in front. On a cache hit no device is opened. Failed reads are
 * not kept, so the next call for that port asks the driver again.
 */
#include "ntport/inquiry_requests.h"

#include "ntport/build_cache.h"
#include "ntport/open_modes.h"
#include "ntport/port_device_name.h"
#include "platform/platform.h"

namespace tlx {

bool GetInquiryData(win::Handle handle, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t* returned) {
  std::uint32_t count = 0;
  // Cleared before the argument checks, so a refused call also reports 0 bytes.
  if (returned) *returned = 0;
  if (handle == win::kInvalidHandleValue || buffer == nullptr || size == 0) return false;
  const bool ok = platform::Current().DeviceIoControl(handle, win::kIoctlScsiGetInquiryData,
                                                      nullptr, 0, buffer, size, &count);
  // A driver that claims more than the buffer holds is held to the buffer.
  if (returned) *returned = count < size ? count : size;
  return ok;
}

InquiryReadResult ReadInquiryData(const std::string& portDeviceName, PortOpenMode mode,
                                  InquiryDataReply& reply) {
  const win::Handle port = mode == PortOpenMode::kReading ? OpenForReading(portDeviceName)
                                                          : OpenForReadWrite(portDeviceName);
  if (port == win::kInvalidHandleValue) return InquiryReadResult::kOpenFailed;
  const bool ok = GetInquiryData(port, reply.data.data(),
                                 static_cast<std::uint32_t>(reply.data.size()), &reply.returned);
  CloseDevice(port);
  return ok ? InquiryReadResult::kOk : InquiryReadResult::kRequestFailed;
}

bool ReadPortInquiryData(std::uint8_t portNumber, InquiryDataReply& reply) {
  BuildCache* cache = ActiveBuildCache();
  if (cache) {
    if (const InquiryDataReply* kept = cache->PortInquiry(portNumber)) {
      // The caller gets a copy, so clearing bytes in it for a comparison leaves the kept reply
      // intact.
      reply = *kept;
      return true;
    }
  }
  const bool ok = ReadInquiryData(PortDeviceName(portNumber), PortOpenMode::kReading, reply) ==
                  InquiryReadResult::kOk;
  if (ok && cache) cache->KeepPortInquiry(portNumber, reply.data.data(), reply.returned);
  return ok;
}

}  // namespace tlx
