// The inquiry-data read that the bus and each device scan make for
// themselves: the port device opened for reading and writing, one
// IOCTL_SCSI_GET_INQUIRY_DATA into a fixed 512-byte buffer, the handle closed
// right after the request.
#ifndef TLXSCAN_NTPORT_SCAN_INQUIRY_DATA_H
#define TLXSCAN_NTPORT_SCAN_INQUIRY_DATA_H

#include <array>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace tlx {

enum class ScanReadResult {
  kOk,
  kOpenFailed,
  kRequestFailed,
};

struct ScanInquiryData {
  std::array<std::uint8_t, win::kInquiryDataBufferSize> buffer{};
  std::uint32_t returned = 0;  // bytes the request returned, never more than the buffer
};

ScanReadResult ReadScanInquiryData(const std::string& portDeviceName, ScanInquiryData& data);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_SCAN_INQUIRY_DATA_H
