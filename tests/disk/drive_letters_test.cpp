// Which drive letters lie on a disk: volumes C: to Z: matched by the SCSI
// address behind them, or by the unit serial number when the disk has one.
#include <gtest/gtest.h>

#include "disk/scsi_disk.h"
#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

class DriveLettersTest : public LibraryTest {
 protected:
  std::uint32_t Letters(std::uint8_t controller, std::uint8_t target, std::uint32_t selector = 0) {
    const Slice s =
        QueryDisk(controller, 0, target, 0, TLXSCAN_DISK_DRIVE_LETTERS_OFFSET, 4, selector);
    EXPECT_EQ(s.status, TLXSCAN_QUERY_OK);
    return s.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET);
  }
};

constexpr std::uint32_t Bit(char letter) {
  return 1u << (letter - 'A');
}

TEST_F(DriveLettersTest, VolumesOnEachDisk) {
  sim::Machine m;
  const std::vector<int> drives = AddPortWithDrives(
      m, 0, ScsiPort({PredictingDisk(0, "SN-A"), PredictingDisk(1, "SN-B"), PlainUnit(2, 0)}));
  m.volumes['C'] = sim::Volume{drives[0]};
  m.volumes['D'] = sim::Volume{drives[1]};
  m.volumes['E'] = sim::Volume{drives[0]};     // a second partition of the first disk
  m.volumes['F'] = sim::Volume{std::nullopt};  // a network volume
  m.volumes['G'] = sim::Volume{drives[2]};     // a disk without a serial number
  m.volumes['A'] = sim::Volume{drives[0]};
  m.volumes['B'] = sim::Volume{drives[0]};
  sim::SimMachine& machine = Load(m);
  EXPECT_EQ(Letters(0, 0), Bit('C') | Bit('E'));
  EXPECT_EQ(Letters(0, 0), 0x14u);
  EXPECT_EQ(Letters(0, 1), Bit('D'));
  EXPECT_EQ(Letters(0, 2), Bit('G'));
  for (const char* letter : {"\\\\.\\A:", "\\\\.\\B:"}) {
    EXPECT_EQ(machine.Count("CreateFileA", letter), 0u) << "letters A and B are never examined";
  }
  // Within the build a volume is opened only while something the disk at hand
  // needs to know about it is not known yet: C, D and E are opened by the
  // first disk (port and serial number) and by the disk without a serial
  // number (address), never by the second disk. A letter that does not open,
  // and F, whose volume matches no port, are tried again by every disk.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const bool onAPort = letter == 'C' || letter == 'D' || letter == 'E';
    EXPECT_EQ(machine.Count("CreateFileA", VolumeDevice(letter)), onAPort ? 2u : 3u) << letter;
  }
  // The two disks with a serial number compare C's, which is asked once.
  EXPECT_EQ(CountCommands(machine, kInquiry, VolumeDevice('C')), 1u);
  EXPECT_EQ(CountCommands(machine, kTestUnitReady, VolumeDevice('G')), 1u);
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

TEST_F(DriveLettersTest, TwoDisksWithOneSerialNumberShareTheirLetters) {
  sim::Machine m;
  const std::vector<int> drives =
      AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SAME"), PredictingDisk(3, "SAME")}));
  m.volumes['C'] = sim::Volume{drives[0]};
  m.volumes['D'] = sim::Volume{drives[1]};
  Load(m);
  EXPECT_EQ(Letters(0, 0), Bit('C') | Bit('D'));
  EXPECT_EQ(Letters(0, 3), Bit('C') | Bit('D'));
}

// A volume whose address request fails lies on no disk, whatever the address
// left in the request would say (here that of the first disk).
TEST_F(DriveLettersTest, DisksWithoutASerialNumberAreMatchedByAddress) {
  struct Case {
    const char* name;
    std::optional<sim::Bytes> page;
    std::optional<sim::Fault> volumeAddressFault;
  };
  sim::Fault addressFails = FailRequests("DeviceIoControl", VolumeDevice('C'), 0x4D004);
  sim::Fault addressFailsWithoutError = addressFails;
  addressFailsWithoutError.errorLost = true;
  const Case cases[] = {
      {"empty serial number", sim::MakeSerialNumberPage(""), std::nullopt},
      {"blank serial number", sim::MakeSerialNumberPage("    "), std::nullopt},
      {"serial number page rejected", std::nullopt, std::nullopt},
      {"the volume's address request fails", std::nullopt, addressFails},
      {"it fails and the last error reads 0", std::nullopt, addressFailsWithoutError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Unit first = PredictingDisk(0, "");
    sim::Unit second = PredictingDisk(1, "");
    first.serialNumberPage = second.serialNumberPage = c.page;
    sim::Machine m;
    const std::vector<int> drives = AddPortWithDrives(m, 0, ScsiPort({first, second}));
    m.volumes['C'] = sim::Volume{drives[0]};
    m.volumes['D'] = sim::Volume{drives[1]};
    if (c.volumeAddressFault) m.faults.push_back(*c.volumeAddressFault);
    sim::SimMachine& machine = Load(m);
    EXPECT_EQ(Letters(0, 0), c.volumeAddressFault ? 0u : Bit('C'));
    EXPECT_EQ(Letters(0, 1), Bit('D'));
    EXPECT_EQ(CountCommands(machine, kInquiry, VolumeDevice('C')), 0u);
  }
}

TEST_F(DriveLettersTest, VolumesOfOtherPortsDoNotMatch) {
  sim::Machine m;
  const std::vector<int> first = AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "X")}));
  // Same serial number, same address, but an adapter of its own.
  sim::Unit other = PredictingDisk(0, "X");
  other.inquiry = sim::MakeInquiry(0, "OTHER", "DISK", "0002");
  const std::vector<int> second = AddPortWithDrives(m, 1, ScsiPort({other}));
  m.volumes['C'] = sim::Volume{first[0]};
  m.volumes['D'] = sim::Volume{second[0]};
  Load(m);
  EXPECT_EQ(Letters(0, 0), Bit('C'));
  EXPECT_EQ(Letters(1, 0), Bit('D'));
}

TEST(DriveLettersNode, IdeVolumeNeverMatchesBySerialNumber) {
  // A disk node told it is not on an IDE channel, on a port whose registry
  // says it is one: the disk reads its serial number, and the volume behind
  // the IDE port is still not matched by it.
  sim::Machine m;
  const std::vector<int> drives =
      AddPortWithDrives(m, 0, IdeChannel(0x1F0, {PredictingDisk(0, "IDE-SN")}));
  m.volumes['C'] = sim::Volume{drives[0]};
  sim::SimMachine machine(m);
  sim::ScopedMachine installed(machine);
  CScsiDisk disk(UnitAddress{}, nullptr);
  ASSERT_TRUE(disk.IsPresent());
  EXPECT_EQ(disk.Attributes().driveLetters, 0u);
  EXPECT_EQ(CountCommands(machine, kInquiry, DriveName(0)), 1u) << "the disk's own serial";
  EXPECT_EQ(CountCommands(machine, kInquiry, VolumeDevice('C')), 0u);

  CScsiDisk ideDisk(UnitAddress{0, 0, 0, 0, true}, nullptr);
  EXPECT_EQ(ideDisk.Attributes().driveLetters, Bit('C')) << "by address on an IDE channel";
}

}  // namespace
}  // namespace tlx::test
