// IOCTL_SCSI_GET_INQUIRY_DATA on a handle, or on a port opened for the purpose.
#ifndef TLXSCAN_NTPORT_INQUIRY_REQUESTS_H
#define TLXSCAN_NTPORT_INQUIRY_REQUESTS_H

#include <array>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace tlx {

// One port's SCSI_ADAPTER_BUS_INFO in the usual 512-byte buffer.
struct InquiryDataReply {
  std::array<std::uint8_t, win::kInquiryDataBufferSize> data{};
  std::uint32_t returned = 0;  // bytes the request returned, never more than the buffer
};

// Fills `buffer` with the SCSI_ADAPTER_BUS_INFO the handle's port driver
// returns; `returned` receives the byte count. False without a request for an
// invalid handle, a null buffer or a size of 0.
bool GetInquiryData(win::Handle handle, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t* returned);

enum class PortOpenMode {
  kReading,    // the read-only open of the port's inquiry data
  kReadWrite,  // the open the bus and device scans make for themselves
};
enum class InquiryReadResult { kOk, kOpenFailed, kRequestFailed };

// Opens `portDeviceName` as `mode` says, sends one request into the reply's
// buffer (a reply too large for it is not retried) and closes the handle
// right after.
InquiryReadResult ReadInquiryData(const std::string& portDeviceName, PortOpenMode mode,
                                  InquiryDataReply& reply);

// The read-only read through the port device of `portNumber`; within a tree
// build the first reply that succeeded is kept and handed out again.
bool ReadPortInquiryData(std::uint8_t portNumber, InquiryDataReply& reply);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_INQUIRY_REQUESTS_H
