// What the library derives from the replies a drive or volume handle gave
// during a capture, derived again by the library's own functions over the
// recording: the capture then writes the machine the library saw, never one
// of its own reading.
#ifndef TLXSCAN_TOOLS_CAPTURE_DERIVE_H
#define TLXSCAN_TOOLS_CAPTURE_DERIVE_H

#include <optional>
#include <string>
#include <vector>

#include "exchange.h"

namespace tlx::tool {

struct HandleAddress {
  // The port FindPortOfDrive finds for it.
  std::optional<unsigned> port;
  // The address a TEST UNIT READY through it names, or the class driver's own
  // address when that is how the port was found.
  std::optional<record::ScsiAddress> unit;
};

// `device` as the library opened it ("\\.\physicaldrive0", "\\.\C:").
HandleAddress DeriveHandleAddress(const std::vector<record::Exchange>& exchanges,
                                  const std::string& device);

// The units a port's IOCTL_SCSI_GET_INQUIRY_DATA reply lists, in the library's
// walk: address, DeviceClaimed and INQUIRY bytes.
struct ListedUnit {
  record::ScsiAddress address;
  bool claimed = false;
  record::Bytes inquiry;
};
std::vector<ListedUnit> ListedUnits(const record::Bytes& inquiryData);

// The initiator ids of the buses the reply holds.
std::vector<std::uint8_t> BusInitiators(const record::Bytes& inquiryData);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_CAPTURE_DERIVE_H
