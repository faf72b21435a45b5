// The unit serial number: INQUIRY with EVPD for vital product data page 0x80,
// through a pass-through request on an open unit, drive or volume handle.
#ifndef TLXSCAN_NTPORT_SERIAL_NUMBER_H
#define TLXSCAN_NTPORT_SERIAL_NUMBER_H

#include <cstdint>
#include <string>

#include "ntport/aligned_buffer.h"
#include "ntport/pass_through.h"
#include "platform/win_types.h"

namespace tlx {

// Result codes of both reads.
inline constexpr std::uint32_t kSerialRead = 0;      // read and trimmed
inline constexpr std::uint32_t kSerialNotAsked = 1;  // skipped (IDE channel) or no device name
inline constexpr std::uint32_t kSerialCheckCondition = 2;
inline constexpr std::uint32_t kSerialFailed = 10;  // open or request failed

// With `skip` set, empties `serialNumber` and sends nothing. On CHECK
// CONDITION or failure the text keeps its value. The text is the page's
// announced bytes, cut at the bytes the unit returned, at the buffer and at
// the first zero byte, then trimmed.
//
// The command carries `address`. A drive or volume handle stands for its
// unit whatever the address says; through a port device the address selects
// the unit, so a unit opened that way passes its own.
//
// The data buffer is aligned as `alignmentMask` says, as the port driver
// requires of a direct transfer. A caller that has not read the adapter's mask
// leaves the default: a page-aligned buffer meets every mask an adapter asks.
std::uint32_t ReadUnitSerialNumber(win::Handle handle, std::string& serialNumber,
                                   std::uint32_t skip, const ScsiAddress& address = {},
                                   std::uint32_t alignmentMask = kPageAlignmentMask);

// Opens `deviceName` for reading and writing first. An empty name gives 1 and
// leaves the text unchanged.
std::uint32_t ReadSerialNumberByName(std::string deviceName, std::string& serialNumber,
                                     std::uint32_t skip);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_SERIAL_NUMBER_H
