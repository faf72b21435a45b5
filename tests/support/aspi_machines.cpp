/*
 * Builds simulated Windows 98 machines whose SCSI units are reached through ASPI, and counts the
 * requests such a machine has logged. Adapters are put together first, with their targets keyed by
 * (target, LUN), and are then handed to Windows98, which sets the platform and marks ASPI as
 * installed. OneAdapter takes its units from the caller, while AspiMachine has a fixed disk and
 * CD-ROM. The counting functions each work on their own copy of the log, so a result covers the
 * requests logged up to that call.
 */
#include "support/aspi_machines.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/win_types.h"

namespace tlx::test {

sim::Machine Windows98(std::vector<sim::AspiAdapter> adapters, sim::AspiCompletion completion) {
  sim::Machine machine;
  machine.platformId = win::kVerPlatformWin32Windows;
  machine.aspi.installed = true;
  machine.aspi.completion = completion;
  machine.aspi.adapters = std::move(adapters);
  return machine;
}

sim::AspiAdapter AspiAdapter(const std::string& identifier, std::uint8_t scsiId) {
  sim::AspiAdapter adapter;
  // Copies the 14 characters without a terminating zero. The rest of the field keeps its initial
  // content.
  std::memcpy(adapter.managerId.data(), "ASPI for WIN32", 14);
  // The string's size decides the length, so embedded zero bytes are copied too, and text longer
  // than the 16-byte field is cut.
  std::memcpy(adapter.identifier.data(), identifier.data(),
              std::min<std::size_t>(identifier.size(), adapter.identifier.size()));
  adapter.scsiId = scsiId;
  return adapter;
}

sim::AspiTarget AspiUnit(std::uint8_t deviceType, const std::string& vendor,
                         const std::string& product) {
  sim::AspiTarget target;
  // The type is stored twice, here and in the INQUIRY data, because ASPI can report it without a
  // command to the unit. The two have to agree.
  target.deviceType = deviceType;
  target.unit.inquiry = sim::MakeInquiry(deviceType, vendor, product, "1.00");
  return target;
}

sim::AspiTarget AspiDisk(const std::string& serial, std::uint32_t lastBlock,
                         std::uint8_t int13Unit) {
  sim::AspiTarget target;
  target.unit = sim::MakeDisk(0, "ZELDRIX", "ZX-18LVD", serial);
  // READ CAPACITY names the last block, not the number of blocks: 0x3FFFFF means 0x400000 blocks
  // of 512 bytes, which is 2 GiB.
  target.unit.readCapacity = sim::MakeReadCapacity(lastBlock, 512);
  // The flag and the unit number are set together, so 0 leaves the disk outside Int 13h.
  if (int13Unit != 0) {
    target.driveFlags = 1;
    target.int13Unit = int13Unit;
  }
  return target;
}

sim::Machine OneAdapter(
    std::vector<std::pair<std::pair<std::uint8_t, std::uint8_t>, sim::AspiTarget>> units,
    sim::AspiCompletion completion) {
  sim::AspiAdapter adapter = AspiAdapter("aic78xx");
  // When two units share an address, the later one replaces the earlier.
  for (auto& [address, target] : units) adapter.targets[address] = std::move(target);
  return Windows98({adapter}, completion);
}

sim::Machine AspiMachine(sim::AspiCompletion completion) {
  sim::AspiAdapter adapter = AspiAdapter("aic78xx");
  // Replaces the 14-character id with one padded by two spaces to 16.
  std::memcpy(adapter.managerId.data(), "ASPI for WIN32  ", 16);
  // An alignment mask of 3 asks for buffers whose address has its low two bits clear, that is,
  // multiples of 4.
  adapter.unique[0] = 3;
  adapter.unique[3] = 16;
  sim::AspiTarget disk;
  disk.unit = sim::MakeDisk(0, "ZELDRIX", "ZX-18LVD", "ZX18A0071234");
  // MakeDisk supplies this log page, so it has to be removed after that call.
  disk.unit.logPage2F.reset();
  adapter.targets[{0, 0}] = disk;
  sim::AspiTarget cdrom;
  cdrom.deviceType = 5;
  cdrom.unit.inquiry = sim::MakeInquiry(5, "BRISANDO", "CDR-4832S", "1.10", true);
  adapter.targets[{1, 0}] = cdrom;
  return Windows98({adapter}, completion);
}

std::size_t AspiRequests(const sim::SimMachine& machine, std::uint8_t code) {
  const std::vector<sim::Request> log = machine.Log();
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& r) {
    return r.api == "SendASPI32Command" && r.code == code;
  }));
}

std::size_t AspiCommands(const sim::SimMachine& machine, std::uint8_t opcode) {
  const std::vector<sim::Request> log = machine.Log();
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& r) {
    // The test for an empty CDB must precede the look at its first byte.
    return r.api == "SendASPI32Command" && r.code == win::kScExecScsiCmd && !r.cdb.empty() &&
           r.cdb[0] == opcode;
  }));
}

std::size_t RequestsWithCode(const sim::SimMachine& machine, const std::string& api,
                             std::uint32_t code) {
  const std::vector<sim::Request> log = machine.Log();
  return static_cast<std::size_t>(std::count_if(
      log.begin(), log.end(), [&](const auto& r) { return r.api == api && r.code == code; }));
}

}  // namespace tlx::test
