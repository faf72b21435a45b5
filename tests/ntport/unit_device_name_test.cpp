// Which device a unit is opened through: its physical drive for a disk, its
// port device otherwise; the drive search stops at the first missing drive.
#include "ntport/unit_device_name.h"

#include <gtest/gtest.h>

#include "ntport/drive_helpers.h"
#include "sim_machine.h"
#include "support/command_log.h"

namespace tlx::test {
namespace {

struct NameCase {
  const char* name;
  int port;
  std::uint8_t target;
  std::string expected;
  std::size_t length;
};

sim::Machine Machine() {
  sim::Machine m;
  m.AddPort(0, PortWith({0, 1}));   // two disks
  m.AddPort(1, PortWith({4}, 5));   // a CD-ROM at target 4
  m.AddPort(2, PortWith({0, 3}));   // disks; target 3 has no drive
  m.AddPort(12, PortWith({2}, 1));  // a tape
  m.drives[0] = DriveAt(0, 0);
  m.drives[1] = DriveAt(0, 1);
  m.drives[3] = DriveAt(2, 3);  // after the gap at drive 2
  return m;
}

TEST(BuildUnitDeviceName, ChoosesTheDriveOrThePortDevice) {
  const NameCase cases[] = {
      {"tape on port 12", 12, 2, "\\\\.\\scsi12:", 11},
      {"CD-ROM on port 1", 1, 4, "\\\\.\\scsi1:", 10},
      {"disk that is physical drive 1", 0, 1, "\\\\.\\physicaldrive1", 18},
      {"disk that is physical drive 0", 0, 0, "\\\\.\\physicaldrive0", 18},
      {"disk behind a gap in the drive numbers", 2, 3, "", 0},
      {"unit the port does not list", 0, 6, "", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimMachine machine(Machine());
    sim::ScopedMachine installed(machine);
    std::string name = "previous";
    EXPECT_EQ(BuildUnitDeviceName(name, static_cast<std::uint8_t>(c.port), 0, c.target, 0),
              c.length);
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(machine.OpenHandles(), 0u);
    EXPECT_TRUE(machine.Misuses().empty());
  }
}

TEST(BuildUnitDeviceName, UnreadablePortLeavesTheNameAsItWas) {
  sim::SimMachine machine(Machine());
  sim::ScopedMachine installed(machine);
  std::string name = "kept";
  EXPECT_EQ(BuildUnitDeviceName(name, 5, 0, 0, 0), 0u);
  EXPECT_EQ(name, "kept");
}

TEST(BuildUnitDeviceName, DriveSearchProbesEachDriveWithATestUnitReady) {
  sim::SimMachine machine(Machine());
  sim::ScopedMachine installed(machine);
  std::string name;
  ASSERT_EQ(BuildUnitDeviceName(name, 0, 0, 1, 0), 18u);
  // Drive 0 answers target 0, drive 1 matches; drive 3 is never tried.
  EXPECT_EQ(CountCommands(machine, kTestUnitReady, "\\\\.\\physicaldrive0"), 1u);
  EXPECT_EQ(CountCommands(machine, kTestUnitReady, "\\\\.\\physicaldrive1"), 1u);
  EXPECT_EQ(machine.Count("CreateFileA", "\\\\.\\physicaldrive2"), 0u);
  for (const sim::Request& r : machine.Log()) {
    if (r.api != "CreateFileA") continue;
    const bool port = r.target.find("scsi") != std::string::npos;
    // The port's inquiry data are read with read access; drives read and write.
    EXPECT_EQ(r.code, port ? 0x80000000u : 0xC0000000u) << r.target;
    EXPECT_EQ(r.share, port ? 1u : 3u) << r.target;
    EXPECT_EQ(r.disposition, 3u);
    EXPECT_EQ(r.flags, 0u);
  }
}

}  // namespace
}  // namespace tlx::test
