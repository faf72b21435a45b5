// Machines with logical units behind SCSI ports and IDE channels, for the
// unit, disk and end-to-end tests.
#ifndef TLXSCAN_TESTS_SUPPORT_UNIT_MACHINES_H
#define TLXSCAN_TESTS_SUPPORT_UNIT_MACHINES_H

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "support/machines.h"

namespace tlx::test {

inline const char kConfigKey[] = "Software\\Talvex\\Orvanta\\Tlxscan";

inline std::string DriveName(int number) {
  return "\\\\.\\physicaldrive" + std::to_string(number);
}
inline std::string VolumeDevice(char letter) {
  return std::string("\\\\.\\") + letter + ":";
}

// A direct-access unit with failure prediction whose log page reports `asc`, `ascq`.
inline sim::Unit PredictingDisk(std::uint8_t target, const std::string& serial,
                                std::uint8_t asc = 0, std::uint8_t ascq = 0) {
  sim::Unit unit = sim::MakeDisk(target, "TALVEX", "DISK " + std::to_string(target), serial);
  unit.logPage2F = sim::MakeLogPage2F(asc, ascq);
  return unit;
}

// A unit of `deviceType` that answers only INQUIRY (no serial, mode or log page).
inline sim::Unit PlainUnit(std::uint8_t target, std::uint8_t deviceType,
                           const std::string& product = "PLAIN", bool removable = false) {
  sim::Unit unit;
  unit.targetId = target;
  unit.inquiry = sim::MakeInquiry(deviceType, "TALVEX", product, "1.00", removable);
  return unit;
}

// Adds port `number` and one physical drive per direct-access or
// optical-memory unit, numbered on from the drives already there, and
// returns the numbers of those drives in unit order.
inline std::vector<int> AddPortWithDrives(sim::Machine& m, int number, sim::Port port,
                                          const sim::Geometry& geometry = {1000, 12, 64, 32, 512}) {
  std::vector<int> drives;
  for (const sim::Unit& unit : port.units) {
    const std::uint8_t type = unit.inquiry.empty() ? 0 : unit.inquiry[0] & 0x1F;
    if (type != 0 && type != 7) continue;
    const int drive = static_cast<int>(m.drives.size());
    sim::PhysicalDrive physical;
    physical.port = static_cast<std::uint8_t>(number);
    physical.pathId = unit.pathId;
    physical.targetId = unit.targetId;
    physical.lun = unit.lun;
    physical.geometry = geometry;
    m.drives[drive] = physical;
    drives.push_back(drive);
  }
  m.AddPort(number, std::move(port));
  return drives;
}

inline sim::Port ScsiPort(std::vector<sim::Unit> units) {
  return MakePort("aic78xx", 0x6000, std::move(units), 5);
}

inline sim::Port IdeChannel(std::uint32_t ioAddress, std::vector<sim::Unit> units) {
  return MakePort("atapi", ioAddress, std::move(units), 1);
}

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_SUPPORT_UNIT_MACHINES_H
