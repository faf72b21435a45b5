// Windows 98 machines with ASPI for Win32 and what their request logs show.
#ifndef TLXSCAN_TESTS_SUPPORT_ASPI_MACHINES_H
#define TLXSCAN_TESTS_SUPPORT_ASPI_MACHINES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "sim_machine.h"

namespace tlx::test {

// Windows 98 with ASPI for Win32 installed and these host adapters.
sim::Machine Windows98(std::vector<sim::AspiAdapter> adapters,
                       sim::AspiCompletion completion = sim::AspiCompletion::Posted);

// A host adapter whose 16-byte identifier begins with `identifier` (zero
// bytes included).
sim::AspiAdapter AspiAdapter(const std::string& identifier, std::uint8_t scsiId = 7);

// A target that answers for its device type and INQUIRY only.
sim::AspiTarget AspiUnit(std::uint8_t deviceType, const std::string& vendor = "VENDOR",
                         const std::string& product = "PRODUCT");
// A direct-access unit with a serial number, failure prediction reporting no
// exception, a READ CAPACITY and, when `int13Unit` is not 0, under Int 13h.
sim::AspiTarget AspiDisk(const std::string& serial, std::uint32_t lastBlock = 0x3FFFFF,
                         std::uint8_t int13Unit = 0);

// One host adapter ("aic78xx") with `units` at (target, LUN).
sim::Machine OneAdapter(
    std::vector<std::pair<std::pair<std::uint8_t, std::uint8_t>, sim::AspiTarget>> units,
    sim::AspiCompletion completion = sim::AspiCompletion::Posted);

// One SCSI adapter ("aic78xx", alignment mask 3, 16 targets): a disk at
// target 0 without the informational exceptions log page, a CD-ROM
// ("BRISANDO") at target 1.
sim::Machine AspiMachine(sim::AspiCompletion completion);

// SendASPI32Command requests with ASPI command `code`.
std::size_t AspiRequests(const sim::SimMachine& machine, std::uint8_t code);
// Execute requests whose CDB starts with `opcode`.
std::size_t AspiCommands(const sim::SimMachine& machine, std::uint8_t opcode);
// Requests of `api` with `code` (the milliseconds of a wait or a Sleep).
std::size_t RequestsWithCode(const sim::SimMachine& machine, const std::string& api,
                             std::uint32_t code);

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_SUPPORT_ASPI_MACHINES_H
