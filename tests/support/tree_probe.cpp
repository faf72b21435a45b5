#include "support/tree_probe.h"

#include "frame/registry_lock.h"
#include "frame/tree_lookup.h"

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
      luns.emplace_back();
      for (const auto& unit : device->GetLunList()) luns.back().push_back(unit->GetLunNumber());
    }
  }
  return luns;
}

std::size_t ScanReads(const std::vector<sim::Request>& log, const std::string& device) {
  std::size_t reads = 0;
  for (std::size_t i = 0; i + 2 < log.size(); ++i) {
    const sim::Request& open = log[i];
    const sim::Request& request = log[i + 1];
    const sim::Request& close = log[i + 2];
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
