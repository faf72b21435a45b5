// The Windows 98 machines of the benchmarks: host adapters under ASPI for
// Win32, disks under Int 13h, drive letters through VWIN32.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_machines.h"
#include "platform/win_types.h"

namespace tlx::bench {
namespace {

// Turns a TreeShape into a simulated Windows 98 machine. MakeAspiMachine takes the disk counts
// from LayoutOf, fills each adapter target by target and LUN by LUN, and then maps drive letters
// onto the disks. The disk numbering ties these steps together: the counter must run in the same
// order as the physical drives of LayoutOf, or the letters land on other disks.
constexpr std::uint8_t kDirectAccess = 0;
constexpr std::uint8_t kCdRom = 5;
constexpr std::uint8_t kFirstHardDisk = 0x80;
constexpr std::uint8_t kUnderInt13 = 1;  // SRB_DriveFlags: Int 13h, DOS access
constexpr char kConfigKey[] = "Software\\Talvex\\Orvanta\\Tlxscan";

std::string Place(int adapter, int target, int lun) {
  char text[48];
  std::snprintf(text, sizeof text, "A%02d T%02d L%02d", adapter, target, lun);
  return text;
}

sim::AspiAdapter MakeAdapter() {
  sim::AspiAdapter adapter;
  std::memcpy(adapter.managerId.data(), "ASPI for WIN32", 14);
  std::memcpy(adapter.identifier.data(), "aic78xx", 7);
  adapter.unique[3] = 16;  // wide SCSI: 16 targets
  return adapter;
}

}  // namespace

sim::Machine MakeAspiMachine(const TreeShape& shape) {
  const ShapeLayout layout = LayoutOf(shape);
  sim::Machine machine;
  machine.platformId = win::kVerPlatformWin32Windows;
  machine.aspi.installed = true;
  int disk = 0;
  for (int number = 0; number < shape.ports; ++number) {
    sim::AspiAdapter adapter = MakeAdapter();
    const int disks = layout.disksOnPort[static_cast<std::size_t>(number)];
    for (int target = 0; target < shape.targets; ++target) {
      for (int lun = 0; lun < shape.luns; ++lun) {
        const std::string place = Place(number, target, lun);
        sim::AspiTarget unit;
        // The first units of an adapter are its disks. With 8 LUNs per target and 10 disks, target
        // 1 LUN 1 is number 9 and a disk, while target 1 LUN 2 is number 10 and a CD-ROM.
        if (target * shape.luns + lun < disks) {
          unit.deviceType = kDirectAccess;
          unit.unit = sim::MakeDisk(static_cast<std::uint8_t>(target), "TALVEX", "DISK " + place,
                                    "SN " + place);
          unit.unit.readCapacity = sim::MakeReadCapacity(0x3FFFFF, 512);
          unit.driveFlags = kUnderInt13;
          // The counter is not reset between adapters: with 4 disks on each, adapter 1 starts at
          // 0x84. The number fits its byte for up to 128 disks.
          unit.int13Unit = static_cast<std::uint8_t>(kFirstHardDisk + disk++);
          unit.heads = 255;
          unit.sectors = 63;
        } else {
          unit.deviceType = kCdRom;
          unit.unit.targetId = static_cast<std::uint8_t>(target);
          unit.unit.inquiry = sim::MakeInquiry(kCdRom, "TALVEX", "CDROM " + place, "0001", true);
          unit.unit.serialNumberPage = sim::MakeSerialNumberPage("CD " + place, kCdRom);
        }
        unit.unit.lun = static_cast<std::uint8_t>(lun);
        adapter.targets[{static_cast<std::uint8_t>(target), static_cast<std::uint8_t>(lun)}] =
            std::move(unit);
      }
    }
    machine.aspi.adapters.push_back(std::move(adapter));
  }
  for (std::size_t volume = 0; volume < layout.volumeDrive.size(); ++volume) {
    sim::DriveMap map;
    // Drive index 5 becomes unit 0x85, the number the sixth disk got above.
    map.int13Unit = static_cast<std::uint8_t>(kFirstHardDisk + layout.volumeDrive[volume]);
    machine.vwin32.driveMaps[static_cast<char>('C' + volume)] = map;
  }
  // ExpectedAspiBuildRequests depends on this: without the flag it counts a key open and no value
  // read.
  if (shape.longCacheLives) {
    machine.SetDword(kConfigKey, "MaxSecondsToCacheScsiStatus", 0xFFFFFFFFu);
    machine.SetDword(kConfigKey, "MaxSecondsToCacheScsiSize", 0xFFFFFFFFu);
  }
  return machine;
}

}  // namespace tlx::bench
