// What the simulator's log says about the SCSI commands that reached units:
// pass-through requests by operation code and by the device they were sent
// through. Shared by the unit, disk and end-to-end tests.
#ifndef TLXSCAN_TESTS_SUPPORT_COMMAND_LOG_H
#define TLXSCAN_TESTS_SUPPORT_COMMAND_LOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/no_case.h"
#include "platform/win_types.h"
#include "scsi/scsi_commands.h"
#include "sim_machine.h"

namespace tlx::test {

using scsi::kInquiry;
using scsi::kLogSense;
using scsi::kModeSense6;
using scsi::kTestUnitReady;

inline bool IsPassThrough(const sim::Request& r) {
  return r.api == "DeviceIoControl" &&
         (r.code == win::kIoctlScsiPassThrough || r.code == win::kIoctlScsiPassThroughDirect);
}

inline bool IsSerialNumberInquiry(const sim::Request& r) {
  return IsPassThrough(r) && r.cdb.size() >= 3 && r.cdb[0] == kInquiry && (r.cdb[1] & 1) != 0 &&
         r.cdb[2] == scsi::kUnitSerialNumberPage;
}

// Pass-through requests with this operation code, through `device` when it
// is not empty (case-insensitive).
inline std::vector<sim::Request> Commands(const sim::SimMachine& machine, std::uint8_t opcode,
                                          const std::string& device = {}) {
  std::vector<sim::Request> found;
  for (const sim::Request& r : machine.Log()) {
    if (!IsPassThrough(r) || r.cdb.empty() || r.cdb[0] != opcode) continue;
    if (!device.empty() && !EqualNoCase(r.target, device)) continue;
    found.push_back(r);
  }
  return found;
}

inline std::size_t CountCommands(const sim::SimMachine& machine, std::uint8_t opcode,
                                 const std::string& device = {}) {
  return Commands(machine, opcode, device).size();
}

// DeviceIoControl requests with this control code through `device`.
inline std::size_t CountControl(const sim::SimMachine& machine, const std::string& device,
                                std::uint32_t code) {
  std::size_t count = 0;
  for (const sim::Request& r : machine.Log()) {
    if (r.api == "DeviceIoControl" && r.code == code && EqualNoCase(r.target, device)) ++count;
  }
  return count;
}

// The requests that would reveal a unit on an IDE channel being sent a
// serial-number INQUIRY, MODE SENSE or LOG SENSE through `device`.
inline std::size_t CountForbiddenOnIde(const sim::SimMachine& machine, const std::string& device) {
  std::size_t count = 0;
  for (const sim::Request& r : machine.Log()) {
    if (!IsPassThrough(r) || !EqualNoCase(r.target, device) || r.cdb.empty()) continue;
    if (IsSerialNumberInquiry(r) || r.cdb[0] == kModeSense6 || r.cdb[0] == kLogSense) ++count;
  }
  return count;
}

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_SUPPORT_COMMAND_LOG_H
