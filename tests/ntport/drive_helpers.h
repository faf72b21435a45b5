// Machines for the port and drive helpers: ports whose units are plain
// INQUIRY answerers, and physical drives behind them.
#ifndef TLXSCAN_TESTS_NTPORT_DRIVE_HELPERS_H
#define TLXSCAN_TESTS_NTPORT_DRIVE_HELPERS_H

#include <cstdint>
#include <optional>
#include <string>

#include "machine.h"
#include "platform/win_types.h"
#include "support/machines.h"

namespace tlx::test {

inline sim::PhysicalDrive DriveAt(std::uint8_t port, std::uint8_t target, std::uint8_t lun = 0) {
  sim::PhysicalDrive drive;
  drive.port = port;
  drive.targetId = target;
  drive.lun = lun;
  drive.geometry = sim::Geometry{};
  return drive;
}

// A port with SCSI registry entries and a unit of `deviceType` at each target given.
inline sim::Port PortWith(std::initializer_list<std::uint8_t> targets, std::uint8_t deviceType = 0,
                          std::string driver = "aic78xx",
                          std::optional<std::uint32_t> ioAddress = 0x6000) {
  sim::Port port = MakePort(driver, ioAddress);
  for (std::uint8_t target : targets) port.units.push_back(MakeUnit(target, 0, 0, deviceType));
  return port;
}

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_NTPORT_DRIVE_HELPERS_H
