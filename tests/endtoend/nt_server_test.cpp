// A whole Windows NT server, reported through all eleven exports: two SCSI
// adapters with disks (one predicting its failure), removable media, optical
// and tape units, and two IDE channels with a disk, a CD-ROM and a removable
// disk, drive letters on several of them.
#include <gtest/gtest.h>

#include <array>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

constexpr std::uint32_t Bit(char letter) {
  return 1u << (letter - 'A');
}

// Each vector holds the physical drive numbers of one port. Its indexes are not target ids:
// scsiB[1] is the disk at target 5.
struct Server {
  sim::Machine machine;
  std::vector<int> scsiA, idePrimary, ideSecondary, scsiB;
};

// The IDE channels sit on ports 1 and 2, between the SCSI adapters on ports 0 and 3, so a
// controller number differs from its port number: SCSI controller 1 is port 3, and IDE channel 0
// is port 1.
Server BuildServer() {
  Server s;
  sim::Machine& m = s.machine;

  sim::Unit system = PredictingDisk(0, "SYS-0001");
  // The last two arguments come back as the unit's sense code 0x5D10, with raw status 8 and
  // Condition 3.
  sim::Unit failing = PredictingDisk(1, "BAD-0002", 0x5D, 0x10);
  sim::Unit cdrom = PlainUnit(3, 5, "CD-ROM DRIVE", true);
  sim::Unit tape = PlainUnit(4, 1, "DAT TAPE", true);
  sim::Unit changer = PlainUnit(4, 8, "AUTOLOADER");
  // The changer shares target 4 with the tape, so only the logical unit number tells the two
  // apart.
  changer.lun = 1;
  s.scsiA = AddPortWithDrives(
      m, 0, MakePort("aic78xx", 0x6000, {system, failing, cdrom, tape, changer}, 5),
      sim::Geometry{4000, 12, 255, 63, 512});

  sim::Unit ideDisk = PredictingDisk(0, "IDE-SN", 0x5D, 0);  // would predict, is never asked
  ideDisk.inquiry = sim::MakeInquiry(0, "", "IDE DISK", "A1");
  sim::Unit ideCd = PlainUnit(1, 5, "IDE CD", true);
  s.idePrimary = AddPortWithDrives(m, 1, IdeChannel(0x1F0, {ideDisk, ideCd}),
                                   sim::Geometry{1000, 12, 16, 63, 512});

  sim::Unit zip = PlainUnit(0, 0, "ZIP 100", true);
  s.ideSecondary =
      AddPortWithDrives(m, 2, IdeChannel(0x170, {zip}), sim::Geometry{96, 11, 64, 32, 512});

  // A unit that could report predictions, turned into optical memory by its inquiry data. Its
  // serial number is still read, but its status stays 1 and its exception support 0.
  sim::Unit optical = PredictingDisk(2, "MO-0003");
  optical.inquiry = sim::MakeInquiry(7, "TALVEX", "MO DRIVE", "2.0", true);
  sim::Unit data = PredictingDisk(5, "DATA-0005");
  s.scsiB = AddPortWithDrives(m, 3, MakePort("ql1080", 0x7000, {optical, data}, 5),
                              sim::Geometry{2000, 12, 255, 63, 512});

  m.volumes['C'] = sim::Volume{s.scsiA[0]};
  m.volumes['D'] = sim::Volume{s.scsiA[0]};  // second partition of the system disk
  m.volumes['E'] = sim::Volume{s.scsiA[1]};
  m.volumes['F'] = sim::Volume{s.idePrimary[0]};
  m.volumes['G'] = sim::Volume{s.ideSecondary[0]};
  m.volumes['H'] = sim::Volume{s.scsiB[1]};
  m.volumes['I'] = sim::Volume{s.scsiB[0]};
  m.volumes['Z'] = sim::Volume{std::nullopt};  // a network drive
  return s;
}

template <std::size_t N>
struct Record {
  std::array<std::uint8_t, N> bytes;
  // The fill makes a byte that an export left alone differ from a zero it wrote.
  Record() { bytes.fill(kCanary); }
  std::uint8_t* data() { return bytes.data(); }
  std::uint8_t U8(std::size_t at) const { return bytes.at(at); }
  std::uint32_t U32(std::size_t at) const {
    // The top byte is cast before its shift because a byte promotes to int, and 0x80 << 24 does
    // not fit a signed 32-bit int.
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
  }
  // Stops at the first zero byte or at the full width, so padding spaces stay in the result and a
  // field without a terminator is still bounded.
  std::string Text(std::size_t at, std::size_t width) const {
    std::string text;
    for (std::size_t i = 0; i < width && bytes.at(at + i) != 0; ++i) {
      text.push_back(static_cast<char>(bytes[at + i]));
    }
    return text;
  }
};

class NtServerTest : public LibraryTest {};

TEST_F(NtServerTest, EveryLayerThroughEveryExport) {
  const Server server = BuildServer();
  sim::SimMachine& machine = Load(server.machine);

  // Controllers: selector 0 numbers the SCSI adapters, selector 1 the IDE channels.
  Record<TLXSCAN_CONTROLLER_RECORD_SIZE> controller;
  // Key bytes run controller, bus, target, logical unit. Each layer's lookup needs only the
  // leading ones, so the same key serves a controller, a bus and a unit.
  const std::uint8_t key0[] = {0, 0, 0, 0};
  ASSERT_EQ(GetScsiController(controller.data(), key0, 0, TLXSCAN_CONTROLLER_RECORD_SIZE), 0u);
  // The adapter's units have Conditions 2, 3, 1, 1 and 1, and the controller shows the highest.
  // The second adapter has 1 and 2 and shows 2.
  EXPECT_EQ(controller.U8(0), 3) << "the failing disk's Condition";
  EXPECT_EQ(controller.Text(2, 13), "aic78xx");
  EXPECT_EQ(controller.U32(104), 0x6000u);
  const std::uint8_t key1[] = {1, 0, 0, 0};
  ASSERT_EQ(GetScsiController(controller.data(), key1, 0, TLXSCAN_CONTROLLER_RECORD_SIZE), 0u);
  EXPECT_EQ(controller.U8(0), 2);
  EXPECT_EQ(controller.U32(104), 0x7000u);
  const std::uint8_t key2[] = {2, 0, 0, 0};
  // Only two SCSI adapters exist. The IDE channels do not count under selector 0, so number 2 is
  // not found.
  EXPECT_EQ(GetScsiController(controller.data(), key2, 0, 1), 10u);
  for (std::uint8_t channel : {0, 1}) {
    const std::uint8_t key[] = {channel};
    ASSERT_EQ(GetScsiControllerEx(controller.data(), key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, 1),
              0u);
    EXPECT_EQ(controller.U8(0), 1) << "IDE units report no failure prediction";
    EXPECT_EQ(controller.U32(104), channel == 0 ? 0x1F0u : 0x170u);
  }

  // Buses.
  Record<TLXSCAN_BUS_RECORD_SIZE> bus;
  ASSERT_EQ(GetScsiBus(bus.data(), key0, 0, TLXSCAN_BUS_RECORD_SIZE), 0u);
  EXPECT_EQ(bus.U8(0), 3);
  EXPECT_EQ(bus.U32(15), 0x6000u);
  // A slice lands at its own record offset in the buffer, not at the start. The buffer still holds
  // 0x6000 there from the query before, so a missing write would show.
  ASSERT_EQ(GetScsiBusEx(bus.data(), key1, 15, 4, 1), 0u);
  EXPECT_EQ(bus.U32(15), 0x170u);

  // Devices: target 4 holds the tape and the changer.
  Record<TLXSCAN_DEVICE_RECORD_SIZE> device;
  const std::uint8_t failingTarget[] = {0, 0, 1};
  ASSERT_EQ(GetScsiDevice(device.data(), failingTarget, 0, TLXSCAN_DEVICE_RECORD_SIZE), 0u);
  EXPECT_EQ(device.U8(1), 3);
  const std::uint8_t tapeTarget[] = {0, 0, 4};
  // Only port 0 has a target 4, so this answer also shows that selector 2 numbers that adapter 0.
  ASSERT_EQ(GetScsiDeviceEx(device.data(), tapeTarget, 0, 2, 2), 0u);
  EXPECT_EQ(device.U8(1), 1);

  // Logical units.
  struct UnitCase {
    const char* name;
    std::array<std::uint8_t, 4> key;
    std::uint32_t selector;
    std::uint8_t status, condition, type;
    std::string product, serial;
    std::uint32_t ieSupported, removable;
    std::uint16_t senseCode;
  };
  const UnitCase units[] = {
      {"system disk", {0, 0, 0, 0}, 0, 2, 2, 0, "DISK 0", "SYS-0001", 1, 0, 0},
      {"failing disk", {0, 0, 1, 0}, 0, 8, 3, 0, "DISK 1", "BAD-0002", 1, 0, 0x5D10},
      {"SCSI CD-ROM", {0, 0, 3, 0}, 0, 1, 1, 5, "CD-ROM DRIVE", "", 0, 1, 0},
      {"tape", {0, 0, 4, 0}, 0, 1, 1, 1, "DAT TAPE", "", 0, 1, 0},
      {"changer", {0, 0, 4, 1}, 0, 1, 1, 8, "AUTOLOADER", "", 0, 0, 0},
      {"IDE disk", {0, 0, 0, 0}, 1, 1, 1, 0, "IDE DISK", "", 0, 0, 0},
      {"IDE CD-ROM", {0, 0, 1, 0}, 1, 1, 1, 5, "IDE CD", "", 0, 1, 0},
      {"ZIP drive", {1, 0, 0, 0}, 1, 1, 1, 0, "ZIP 100", "", 0, 1, 0},
      {"optical memory", {1, 0, 2, 0}, 0, 1, 1, 7, "MO DRIVE", "MO-0003", 0, 1, 0},
      {"data disk", {1, 0, 5, 0}, 0, 2, 2, 0, "DISK 5", "DATA-0005", 1, 0, 0},
  };
  for (const UnitCase& c : units) {
    SCOPED_TRACE(c.name);
    Record<TLXSCAN_LUN_RECORD_SIZE> lun;
    // Selector 0 goes through the export without a selector and the others through the Ex form, so
    // the table exercises both.
    const std::uint32_t status =
        c.selector == 0
            ? GetScsiLun(lun.data(), c.key.data(), 0, TLXSCAN_LUN_RECORD_SIZE)
            : GetScsiLunEx(lun.data(), c.key.data(), 0, TLXSCAN_LUN_RECORD_SIZE, c.selector);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(lun.U8(0), c.status);
    EXPECT_EQ(lun.U8(1), c.condition);
    EXPECT_EQ(lun.U8(2), c.type);
    // Product names are padded with spaces to 16 characters. A name in the table must not be
    // longer, or the unsigned subtraction wraps.
    EXPECT_EQ(lun.Text(3, 16), c.product + std::string(16 - c.product.size(), ' '));
    // The IDE disk carries "IDE-SN" but must show an empty serial number, because IDE units are
    // never asked for it.
    EXPECT_EQ(lun.Text(58, 21), c.serial);
    EXPECT_EQ(lun.U32(111), c.ieSupported);
    // The sense code is stored low byte first: 0x5D10 is 0x10 at byte 115 and 0x5D at byte 116.
    EXPECT_EQ(lun.U8(115) | lun.U8(116) << 8, c.senseCode);
    EXPECT_EQ(lun.U32(117), c.removable);
  }

  // Disks.
  struct DiskCase {
    const char* name;
    std::array<std::uint8_t, 4> key;
    std::uint32_t selector;
    std::uint32_t status;
    std::uint32_t sizeMb, letters;
  };
  // Sizes round down: 4000 x 255 x 63 x 512 bytes is 31376.9 MB, giving 31376, and the IDE disk's
  // 492.2 gives 492. Status 10 marks units that have no disk.
  const DiskCase disks[] = {
      {"system disk", {0, 0, 0, 0}, 0, 0, 31376, Bit('C') | Bit('D')},
      {"failing disk", {0, 0, 1, 0}, 0, 0, 31376, Bit('E')},
      {"SCSI CD-ROM", {0, 0, 3, 0}, 0, 10, 0, 0},
      {"tape", {0, 0, 4, 0}, 0, 10, 0, 0},
      {"IDE disk", {0, 0, 0, 0}, 1, 0, 492, Bit('F')},
      {"IDE CD-ROM", {0, 0, 1, 0}, 1, 10, 0, 0},
      {"ZIP drive", {1, 0, 0, 0}, 1, 0, 96, Bit('G')},
      {"optical memory", {1, 0, 2, 0}, 0, 0, 15688, Bit('I')},
      {"data disk", {1, 0, 5, 0}, 0, 0, 15688, Bit('H')},
  };
  for (const DiskCase& c : disks) {
    SCOPED_TRACE(c.name);
    Record<TLXSCAN_DISK_RECORD_SIZE> disk;
    const std::uint32_t status =
        c.selector == 0
            ? GetScsiDisk(disk.data(), c.key.data(), 0, TLXSCAN_DISK_RECORD_SIZE)
            : GetScsiDiskEx(disk.data(), c.key.data(), 0, TLXSCAN_DISK_RECORD_SIZE, c.selector);
    ASSERT_EQ(status, c.status);
    // A unit without a disk leaves the record at its fill bytes, so there are no fields to
    // compare.
    if (status != 0) continue;
    EXPECT_EQ(disk.U32(1), c.sizeMb);
    EXPECT_EQ(disk.U32(69), 512u);
    // The whole mask is compared, so a network volume such as Z matched to a disk would fail here
    // too.
    EXPECT_EQ(disk.U32(77), c.letters);
  }

  // No serial-number, MODE SENSE or LOG SENSE request reached an IDE unit.
  for (const std::string& ideDevice :
       {PortDevice(1), PortDevice(2), DriveName(server.idePrimary[0]),
        DriveName(server.ideSecondary[0]), VolumeDevice('F'), VolumeDevice('G')}) {
    // An IDE unit can be reached through its port, its physical drive or a volume on it, so all
    // three kinds of device are counted.
    EXPECT_EQ(CountForbiddenOnIde(machine, ideDevice), 0u) << ideDevice;
  }
  EXPECT_EQ(machine.Count("CreateFileA", "\\\\.\\A:"), 0u);
  // The tree is still alive here, so this shows that it keeps no device handle open between
  // queries.
  EXPECT_EQ(machine.OpenHandles(), 0u);
  EXPECT_EQ(machine.OpenKeys(), 0u);
  EXPECT_TRUE(machine.Misuses().empty());
  EXPECT_FALSE(machine.Posted().empty());

  // The failing disk recovers; after the status life the roll-up follows,
  // and the change from 3 to 2 is broadcast.
  machine.Edit([](sim::Machine& m) { m.ports[0].units[1].logPage2F = sim::MakeLogPage2F(0, 0); });
  machine.AdvanceClock(30);
  // Counted before the query because earlier status changes have already been posted. The unit and
  // the layers above it all move from 3 to 2, yet only one message may be added.
  const std::size_t posted = machine.Posted().size();
  ASSERT_EQ(GetScsiController(controller.data(), key0, 0, 1), 0u);
  EXPECT_EQ(controller.U8(0), 2);
  EXPECT_EQ(machine.Posted().size(), posted + 1);

  // CleanUpScsi releases the tree; the next query discovers it again.
  CleanUpScsi();
  // With the log emptied, the opens counted below can only come from the rebuild. The query
  // concerns port 0 alone, so an open of port 3 shows that the whole tree is discovered again.
  machine.ClearLog();
  ASSERT_EQ(GetScsiLun(Record<TLXSCAN_LUN_RECORD_SIZE>().data(), key0, 2, 1), 0u);
  EXPECT_GT(machine.Count("CreateFileA", PortDevice(3)), 0u);
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

}  // namespace
}  // namespace tlx::test
