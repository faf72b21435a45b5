// IOCTL_SCSI_GET_INQUIRY_DATA on a handle, or on a port opened for the purpose.
#ifndef TLXSCAN_NTPORT_INQUIRY_REQUESTS_H
#define TLXSCAN_NTPORT_INQUIRY_REQUESTS_H

#include <cstdint>

#include "platform/win_types.h"

namespace tlx {

// Fills `buffer` with the SCSI_ADAPTER_BUS_INFO the handle's port driver
// returns; `returned` receives the byte count. False without a request for an
// invalid handle, a null buffer or a size of 0.
bool GetInquiryData(win::Handle handle, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t* returned);

// The same through the port device of `portNumber`, opened for reading.
bool ReadPortInquiryData(std::uint8_t portNumber, std::uint8_t* buffer, std::uint32_t size,
                         std::uint32_t* returned);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_INQUIRY_REQUESTS_H
