// A whole Windows 98 machine, reported through all eleven exports: a SCSI
// adapter with two disks (one predicting its failure), a CD-ROM and a tape,
// and two IDE channels with a disk and a CD-ROM, drive letters found through
// the Int 13h units and the VWIN32 drive maps.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>

#include "platform/win_types.h"
#include "support/aspi_machines.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

// Maps a drive letter to its bit in the drive-letters field, with A as bit 0. Bit('C') | Bit('D')
// is 4 | 8 = 12 and Bit('E') is 16. The letter must be an upper-case A to Z: a lower-case 'a'
// would shift by 32, which is undefined for a 32-bit value.
constexpr std::uint32_t Bit(char letter) {
  return 1u << (letter - 'A');
}

sim::Machine BuildWindows98() {
  sim::AspiAdapter scsi = AspiAdapter("aic78xx");
  // The last block number is one less than the block count, so 2^22 blocks of 512 bytes give the
  // 2048 MB expected in the disk table. Unit 0x80 is what ties this disk to the drive maps of C
  // and D below.
  scsi.targets[{0, 0}] = AspiDisk("SYS-0001", (1u << 22) - 1, 0x80);
  sim::AspiTarget failing = AspiDisk("BAD-0002", (1u << 21) - 1);
  // These two bytes come back as the sense code 0x5D10, the first one high. They also account for
  // unit status 8 and Condition 3 in the tables below.
  failing.unit.logPage2F = sim::MakeLogPage2F(0x5D, 0x10);
  scsi.targets[{1, 0}] = failing;
  sim::AspiTarget cdrom = AspiUnit(5, "BRISANDO", "CDR-4832S");
  // Replaces the whole inquiry reply to get a removable unit. The IDE CD-ROM keeps the one from
  // AspiUnit and is expected to report removable as 0.
  cdrom.unit.inquiry = sim::MakeInquiry(5, "BRISANDO", "CDR-4832S", "1.10", true);
  scsi.targets[{3, 0}] = cdrom;
  sim::AspiTarget tape = AspiUnit(1, "TALVEX", "DAT TAPE");
  scsi.targets[{4, 0}] = tape;

  // The explicit length of 9 keeps the byte after the eight letters, which a plain C string
  // conversion would drop at the NUL. That byte tells the channels apart: 0 is expected at I/O
  // address 0x1F0 and 1 at 0x170, while both report the driver name as "esdi_506".
  sim::AspiAdapter primary = AspiAdapter(std::string("ESDI_506\0", 9));
  primary.targets[{0, 0}] = AspiDisk("IDE-SN", (1u << 20) - 1, 0x81);
  sim::AspiAdapter secondary = AspiAdapter(std::string("ESDI_506\1", 9));
  sim::AspiTarget ideCd = AspiUnit(5, "QUORVEL", "CD-52X IDE");
  secondary.targets[{0, 0}] = ideCd;

  // The order fixes the adapter names seen in the request log: HA0 is the SCSI adapter, HA1 and
  // HA2 the IDE channels.
  sim::Machine machine = Windows98({scsi, primary, secondary});
  // A drive letter that belongs to no disk here: none of the expected letter masks contains the
  // bit for A.
  sim::DriveMap floppy;
  floppy.int13Unit = 0;
  machine.vwin32.driveMaps['A'] = floppy;
  // Two letters share unit 0x80, as two partitions of one disk do, so the system disk must collect
  // both bits.
  for (const auto& [letter, unit] :
       std::map<char, std::uint8_t>{{'C', 0x80}, {'D', 0x80}, {'E', 0x81}}) {
    sim::DriveMap map;
    map.int13Unit = unit;
    machine.vwin32.driveMaps[letter] = map;
  }
  return machine;
}

class Windows98Test : public LibraryTest {};

// The steps share one loaded library and one machine, so their order matters. The probe counts
// cover every request since Load, and the failing disk has to be seen at Condition 3 before its
// recovery can show as a change.
TEST_F(Windows98Test, EveryLayerThroughEveryExport) {
  sim::SimMachine& machine = Load(BuildWindows98());

  // Controllers: selector 0 numbers the SCSI adapter, selector 1 the IDE channels.
  std::array<std::uint8_t, TLXSCAN_CONTROLLER_RECORD_SIZE> controller{};
  const std::uint8_t key0[] = {0, 0, 0, 0};
  ASSERT_EQ(GetScsiController(controller.data(), key0, 0, TLXSCAN_CONTROLLER_RECORD_SIZE), 0u);
  Slice slice{0, {controller.begin(), controller.end()}};
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_CONDITION_OFFSET), 3) << "the failing disk's Condition";
  EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), "aic78xx");
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET), 1);
  // The same key means different controllers under different selectors. Selector 0 has a single
  // controller, so number 1 gives status 10, while under selector 1 it is the second IDE channel.
  const std::uint8_t key1[] = {1, 0, 0, 0};
  EXPECT_EQ(GetScsiController(controller.data(), key1, 0, 1), 10u);
  for (std::uint8_t channel : {0, 1}) {
    const Slice ide = QueryController(channel, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, 1);
    ASSERT_EQ(ide.status, 0u);
    EXPECT_EQ(ide.U8(TLXSCAN_CONTROLLER_CONDITION_OFFSET), 1) << "IDE units report nothing";
    EXPECT_EQ(ide.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), channel == 0 ? 0x1F0u : 0x170u);
    EXPECT_EQ(ide.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), "esdi_506");
  }

  // Buses.
  std::array<std::uint8_t, TLXSCAN_BUS_RECORD_SIZE> bus{};
  ASSERT_EQ(GetScsiBus(bus.data(), key0, 0, TLXSCAN_BUS_RECORD_SIZE), 0u);
  EXPECT_EQ(bus[TLXSCAN_BUS_CONDITION_OFFSET], 3);
  EXPECT_EQ(bus[TLXSCAN_BUS_INITIATOR_ID_OFFSET], 7);
  // Asks for one four-byte field only. The reply is expected at the field's own offset in the
  // buffer, not at its start, which is why the check reads it there.
  ASSERT_EQ(GetScsiBusEx(bus.data(), key1, TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_OFFSET, 4, 1), 0u);
  EXPECT_EQ(Slice({0, {bus.begin(), bus.end()}}).U32(TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_OFFSET),
            0x170u);

  // Devices.
  std::array<std::uint8_t, TLXSCAN_DEVICE_RECORD_SIZE> device{};
  // A device key is three bytes: controller, bus and target. Only logical units and disks need the
  // fourth byte, the LUN.
  const std::uint8_t failingTarget[] = {0, 0, 1};
  ASSERT_EQ(GetScsiDevice(device.data(), failingTarget, 0, TLXSCAN_DEVICE_RECORD_SIZE), 0u);
  EXPECT_EQ(device[TLXSCAN_DEVICE_CONDITION_OFFSET], 3);
  const std::uint8_t tapeTarget[] = {0, 0, 4};
  // The buffer still holds Condition 3 from the failing disk, so reading 1 afterwards shows that
  // this two-byte slice was really written.
  ASSERT_EQ(GetScsiDeviceEx(device.data(), tapeTarget, 0, 2, 2), 0u);
  EXPECT_EQ(device[TLXSCAN_DEVICE_CONDITION_OFFSET], 1);

  // Logical units.
  struct UnitCase {
    const char* name;
    std::array<std::uint8_t, 4> key;
    std::uint32_t selector;
    std::uint8_t status, condition, type;
    std::string vendor, serial;
    std::uint32_t ieSupported, removable;
    std::uint16_t senseCode;
  };
  // Vendor names keep their padding to eight characters. The IDE disk was built with a serial
  // number, yet an empty one is expected, in line with its status and Condition of 1.
  const UnitCase units[] = {
      {"system disk", {0, 0, 0, 0}, 0, 2, 2, 0, "ZELDRIX ", "SYS-0001", 1, 0, 0},
      {"failing disk", {0, 0, 1, 0}, 0, 8, 3, 0, "ZELDRIX ", "BAD-0002", 1, 0, 0x5D10},
      {"SCSI CD-ROM", {0, 0, 3, 0}, 0, 1, 1, 5, "BRISANDO", "", 0, 1, 0},
      {"tape", {0, 0, 4, 0}, 0, 1, 1, 1, "TALVEX  ", "", 0, 0, 0},
      {"IDE disk", {0, 0, 0, 0}, 1, 1, 1, 0, "ZELDRIX ", "", 0, 0, 0},
      {"IDE CD-ROM", {1, 0, 0, 0}, 1, 1, 1, 5, "QUORVEL ", "", 0, 0, 0},
  };
  for (const UnitCase& c : units) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, TLXSCAN_LUN_RECORD_SIZE> bytes{};
    // Selector 0 rows go through the plain export and the others through the Ex form, so one table
    // exercises both.
    const std::uint32_t status =
        c.selector == 0
            ? GetScsiLun(bytes.data(), c.key.data(), 0, TLXSCAN_LUN_RECORD_SIZE)
            : GetScsiLunEx(bytes.data(), c.key.data(), 0, TLXSCAN_LUN_RECORD_SIZE, c.selector);
    ASSERT_EQ(status, 0u);
    const Slice lun{status, {bytes.begin(), bytes.end()}};
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), c.status);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_CONDITION_OFFSET), c.condition);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), c.type);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_VENDOR_ID_OFFSET, 9), c.vendor);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, 21), c.serial);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_BUS_WIDTH_OFFSET), 1u);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), c.ieSupported);
    EXPECT_EQ(lun.U16(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET), c.senseCode);
    EXPECT_EQ(lun.U32(TLXSCAN_LUN_REMOVABLE_OFFSET), c.removable);
  }

  // Disks.
  struct DiskCase {
    const char* name;
    std::array<std::uint8_t, 4> key;
    std::uint32_t selector;
    std::uint32_t status;
    std::uint8_t unitStatus;
    std::uint32_t sizeMb, letters;
  };
  // Units that are not disks must give status 10, and the loop then skips the rest of their row.
  // Sizes follow from the block counts: 2^21 blocks of 512 bytes are 1024 MB and 2^20 are 512 MB.
  const DiskCase disks[] = {
      {"system disk", {0, 0, 0, 0}, 0, 0, 2, 2048, Bit('C') | Bit('D')},
      {"failing disk", {0, 0, 1, 0}, 0, 0, 8, 1024, 0},
      {"SCSI CD-ROM", {0, 0, 3, 0}, 0, 10, 0, 0, 0},
      {"tape", {0, 0, 4, 0}, 0, 10, 0, 0, 0},
      {"IDE disk", {0, 0, 0, 0}, 1, 0, 1, 512, Bit('E')},
      {"IDE CD-ROM", {1, 0, 0, 0}, 1, 10, 0, 0, 0},
  };
  for (const DiskCase& c : disks) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, TLXSCAN_DISK_RECORD_SIZE> bytes{};
    const std::uint32_t status =
        c.selector == 0
            ? GetScsiDisk(bytes.data(), c.key.data(), 0, TLXSCAN_DISK_RECORD_SIZE)
            : GetScsiDiskEx(bytes.data(), c.key.data(), 0, TLXSCAN_DISK_RECORD_SIZE, c.selector);
    ASSERT_EQ(status, c.status);
    if (status != 0) continue;
    const Slice disk{status, {bytes.begin(), bytes.end()}};
    EXPECT_EQ(disk.U8(TLXSCAN_DISK_UNIT_STATUS_OFFSET), c.unitStatus);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_SIZE_OFFSET), c.sizeMb);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET), 0xFFFFFFFFu);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), c.letters);
  }

  // 16 probes for LUN 0 on each bus, and 16 LUN probes for each device found.
  std::map<std::string, std::map<int, std::set<int>>> probes;  // adapter -> target -> LUNs
  std::map<std::string, std::size_t> lunZeroProbes;
  for (const sim::Request& request : machine.Log()) {
    if (request.api != "SendASPI32Command" || request.code != win::kScGetDevType) continue;
    // The set drops repeated LUNs, so repeats of LUN 0 are counted separately on the next line.
    probes[request.target][request.targetId].insert(request.lun);
    if (request.lun == 0) ++lunZeroProbes[request.target];
  }
  const std::map<std::string, std::set<int>> devices = {
      {"HA0", {0, 1, 3, 4}}, {"HA1", {0}}, {"HA2", {0}}};
  for (const auto& [adapter, targets] : devices) {
    SCOPED_TRACE(adapter);
    EXPECT_EQ(probes[adapter].size(), 16u);
    // LUN 0 of a device that exists is probed twice, once in the bus scan and once in its LUN
    // scan: 16 + 4 = 20 for HA0 and 17 for each IDE channel. As all the queries above are in the
    // log too, a second discovery would break these counts.
    EXPECT_EQ(lunZeroProbes[adapter], 16u + targets.size());
    for (const int target : targets) EXPECT_EQ(probes[adapter][target].size(), 16u);
  }
  EXPECT_EQ(machine.OpenHandles(), 0u);
  EXPECT_TRUE(machine.Misuses().empty());
  EXPECT_FALSE(machine.Posted().empty());

  // The failing disk recovers; after the status life the roll-up follows,
  // and the change from 3 to 2 is broadcast.
  machine.Edit([](sim::Machine& m) {
    m.aspi.adapters[0].targets[{1, 0}].unit.logPage2F = sim::MakeLogPage2F(0, 0);
  });
  machine.AdvanceClock(30);
  // Taken after the clock moves but before the query, because it is the query that rereads the
  // status and posts the change.
  const std::size_t posted = machine.Posted().size();
  ASSERT_EQ(GetScsiController(controller.data(), key0, 0, 1), 0u);
  // The roll-up matches the highest Condition below it. Before the recovery that was 3 among 2, 3,
  // 1 and 1; now both SCSI disks are at 2.
  EXPECT_EQ(controller[TLXSCAN_CONTROLLER_CONDITION_OFFSET], 2);
  EXPECT_EQ(machine.Posted().size(), posted + 1);

  // CleanUpScsi releases the tree; the next query discovers it again.
  CleanUpScsi();
  // Without this, the adapter inquiry from the first discovery would satisfy the check below even
  // if nothing were rebuilt.
  machine.ClearLog();
  std::array<std::uint8_t, TLXSCAN_LUN_RECORD_SIZE> again{};
  ASSERT_EQ(GetScsiLun(again.data(), key0, 2, 1), 0u);
  EXPECT_EQ(AspiRequests(machine, win::kScHaInquiry) > 0, true);
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

}  // namespace
}  // namespace tlx::test
