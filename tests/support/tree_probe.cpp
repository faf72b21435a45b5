/*
 * Reads node lists and unit attributes straight from the built tree, and separately counts one
 * request pattern in a machine's log. The three tree functions hold the registry lock throughout,
 * find the bus through the same lookup and copy what they see into plain values, so no node
 * pointer leaves the lock.
 */
#include "support/tree_probe.h"

#include "disk/scsi_disk.h"
#include "frame/registry_lock.h"
#include "frame/tree_lookup.h"
#include "lun/scsi_lun.h"

namespace tlx::test {

std::vector<int> DeviceTargets(std::uint8_t controller) {
  const RegistryLock lock;
  std::vector<int> targets;
  if (CScsiBus* bus = FindBusByKey(2, controller, 0)) {
    for (const auto& device : bus->GetDeviceList()) targets.push_back(device->GetTargetId());
  }
  return targets;
}

std::vector<std::vector<int>> LunNumbers(std::uint8_t controller) {
  const RegistryLock lock;
  std::vector<std::vector<int>> luns;
  if (CScsiBus* bus = FindBusByKey(2, controller, 0)) {
    for (const auto& device : bus->GetDeviceList()) {
      // A device without logical units still gets its own empty list, so an outer index matches
      // the device's place in the bus list.
      luns.emplace_back();
      for (const auto& unit : device->GetLunList()) luns.back().push_back(unit->GetLunNumber());
    }
  }
  return luns;
}

std::vector<std::string> UnitsInTree(std::uint8_t controller) {
  const RegistryLock lock;
  std::vector<std::string> units;
  CScsiBus* bus = FindBusByKey(2, controller, 0);
  if (bus == nullptr) return units;
  for (const auto& device : bus->GetDeviceList()) {
    for (const auto& unit : device->GetLunList()) {
      const LunAttributes& a = unit->Attributes();
      std::string text = std::to_string(a.pathId) + "/" + std::to_string(a.targetId) + "/" +
                         std::to_string(a.lun) + " " + a.serialNumber;
      if (const CScsiDisk* disk = unit->GetDisk()) {
        text += " " + std::to_string(disk->Attributes().sizeMb) + " MB";
        std::string letters;
        for (int letter = 0; letter < 26; ++letter) {
          // Bit 0 stands for A, so a mask of 0xC gives "CD"; bits above 25 are ignored.
          if (disk->Attributes().driveLetters & (std::uint32_t{1} << letter)) {
            letters += static_cast<char>('A' + letter);
          }
        }
        if (!letters.empty()) text += " " + letters;
      }
      units.push_back(text);
    }
  }
  return units;
}

std::size_t ScanReads(const std::vector<sim::Request>& log, const std::string& device) {
  std::size_t reads = 0;
  // The window is three entries in a row, so a log of two gives no round at all.
  for (std::size_t i = 0; i + 2 < log.size(); ++i) {
    const sim::Request& open = log[i];
    const sim::Request& request = log[i + 1];
    const sim::Request& close = log[i + 2];
    // The open must have succeeded, but the control request counts even when it failed: its result
    // is not looked at.
    if (open.api == "CreateFileA" && open.target == device && open.succeeded &&
        open.code == 0xC0000000u && open.share == 3 && open.disposition == 3 && open.flags == 0 &&
        request.api == "DeviceIoControl" && request.target == device && request.code == 0x4100Cu &&
        request.inSize == 0 && request.outSize == 512 && close.api == "CloseHandle" &&
        close.target == device) {
      ++reads;
    }
  }
  return reads;
}

}  // namespace tlx::test
