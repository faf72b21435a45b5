// Windows 98 machines with ASPI for Win32 for the transport's tests, and what
// their request logs show.
#ifndef TLXSCAN_TESTS_ASPI_ASPI_MACHINES_H
#define TLXSCAN_TESTS_ASPI_ASPI_MACHINES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "machine.h"
#include "sim_machine.h"

namespace tlx::test {

// One SCSI adapter: a disk at target 0 without the informational exceptions
// log page, a CD-ROM at target 1.
inline sim::Machine AspiMachine(sim::AspiCompletion completion) {
  sim::Machine machine;
  machine.platformId = 1;
  machine.aspi.installed = true;
  machine.aspi.completion = completion;
  sim::AspiAdapter adapter;
  std::memcpy(adapter.managerId.data(), "ASPI for WIN32  ", 16);
  std::memcpy(adapter.identifier.data(), "aic78xx", 7);
  adapter.unique[0] = 3;
  adapter.unique[3] = 16;
  sim::AspiTarget disk;
  disk.unit = sim::MakeDisk(0, "ZELDRIX", "ZX-18LVD", "ZX18A0071234");
  disk.unit.logPage2F.reset();
  adapter.targets[{0, 0}] = disk;
  sim::AspiTarget cdrom;
  cdrom.deviceType = 5;
  cdrom.unit.inquiry = sim::MakeInquiry(5, "BRISANDO", "CDR-4832S", "1.10", true);
  adapter.targets[{1, 0}] = cdrom;
  machine.aspi.adapters = {adapter};
  return machine;
}

// SendASPI32Command requests with ASPI command `code`.
inline std::size_t AspiRequests(const sim::SimMachine& machine, std::uint8_t code) {
  std::size_t count = 0;
  for (const sim::Request& request : machine.Log()) {
    if (request.api == "SendASPI32Command" && request.code == code) ++count;
  }
  return count;
}

// Requests of `api` with `code` (milliseconds of a wait or a Sleep).
inline std::size_t RequestsWithCode(const sim::SimMachine& machine, const std::string& api,
                                    std::uint32_t code) {
  std::size_t count = 0;
  for (const sim::Request& request : machine.Log()) {
    if (request.api == api && request.code == code) ++count;
  }
  return count;
}

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_ASPI_ASPI_MACHINES_H
