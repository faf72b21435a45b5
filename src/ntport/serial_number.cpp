/*
 * Turns the outcome of a serial-number read into the numeric result codes, either on a handle that
 * the caller owns and closes or on one opened by name for this call alone. The by-name form checks
 * `skip` before it opens anything, then delegates without an address or mask, so the defaults for
 * both apply.
 */
#include "ntport/serial_number.h"

#include <utility>

#include "ntport/open_modes.h"
#include "ntport/pass_through_transport.h"
#include "scsi/unit_steps.h"

namespace tlx {

std::uint32_t ReadUnitSerialNumber(win::Handle handle, std::string& serialNumber,
                                   std::uint32_t skip, const ScsiAddress& address,
                                   std::uint32_t alignmentMask) {
  if (skip != 0) {
    serialNumber.clear();
    return kSerialNotAsked;
  }
  PassThroughTransport unit(handle, address, alignmentMask);
  scsi::SerialNumberRead read = scsi::ReadSerialNumber(unit, kNtUnitRules, address.lun);
  switch (read.outcome) {
    case scsi::SerialNumberOutcome::kRead:
      serialNumber = std::move(read.text);
      return kSerialRead;
    case scsi::SerialNumberOutcome::kCheckCondition:
      return kSerialCheckCondition;
    case scsi::SerialNumberOutcome::kFailed:
      break;
  }
  // Reached through kFailed, with the caller's text untouched.
  return kSerialFailed;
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
  // `skip` is passed as 0 because a nonzero value has already returned above.
  const std::uint32_t result = ReadUnitSerialNumber(handle, serialNumber, 0);
  CloseDevice(handle);
  return result;
}

}  // namespace tlx
