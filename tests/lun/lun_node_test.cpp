// The unit node on its own, for what the exports cannot show: a unit the
// port no longer lists, a short INQUIRY, the Windows 95/98/Me platform, and
// the status-to-Condition table.
#include <gtest/gtest.h>

#include "common/condition.h"
#include "lun/scsi_lun.h"
#include "sim_machine.h"
#include "support/aspi_machines.h"
#include "support/command_log.h"
#include "support/unit_machines.h"

namespace tlx::test {
namespace {

// Builds CScsiLun nodes directly against a simulated machine and checks what they report about
// their unit; the last test runs every status byte through UnitStatusToCondition. A node test
// describes a sim::Machine, wraps it in a SimMachine and installs that before it constructs the
// node, so that the node's requests reach the simulation. The node is declared last and therefore
// destroyed first, while the machine is still installed.
TEST(ScsiLunNode, UnitMissingFromThePortsDataIsPresentWithDefaults) {
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN")}));
  sim::SimMachine machine(m);
  sim::ScopedMachine installed(machine);
  CScsiLun unit(UnitAddress{0, 0, 3, 0, false}, nullptr);
  EXPECT_TRUE(unit.IsPresent());
  EXPECT_EQ(unit.Attributes().deviceType, 0);
  EXPECT_EQ(unit.Attributes().busWidth, 1u) << "no inquiry data found";
  EXPECT_EQ(unit.Attributes().vendorId, "");
  EXPECT_EQ(unit.Attributes().serialNumber, "");
  EXPECT_EQ(unit.Attributes().ieSupported, 0u);
  EXPECT_EQ(unit.GetDisk(), nullptr) << "no drive carries it";
  EXPECT_EQ(unit.GetLunNumber(), 0);
  EXPECT_EQ(unit.GetUnitStatus(), 1);
  unit.Destroy();
  EXPECT_FALSE(unit.IsPresent());
  // The node object still exists at this point, so closing its handles must not be left to the
  // destructor.
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

TEST(ScsiLunNode, ShortInquiryGivesTheFieldsItHas) {
  sim::Unit unit = PlainUnit(2, 1);
  // Byte 4 announces 31 more bytes, 36 in all, but only 12 are present. The vendor id starts at
  // byte 8 and gets the four characters that exist; the product id would start at byte 16, past
  // the end.
  unit.inquiry = {0x01, 0x80, 0x02, 0x02, 0x1F, 0, 0, 0x20, 'A', 'B', 'C', 'D'};
  sim::Unit after = PlainUnit(3, 1, "NEXT");
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({unit, after}));
  sim::SimMachine machine(m);
  sim::ScopedMachine installed(machine);
  CScsiLun lun(UnitAddress{0, 0, 2, 0, false}, nullptr);
  EXPECT_EQ(lun.Attributes().deviceType, 1);
  EXPECT_EQ(lun.Attributes().removable, 1u);
  EXPECT_EQ(lun.Attributes().busWidth, 3u);
  EXPECT_EQ(lun.Attributes().vendorId, "ABCD");
  EXPECT_EQ(lun.Attributes().productId, "") << "nothing is read from the next entry";
  EXPECT_EQ(lun.Attributes().revision, "");
}

TEST(ScsiLunNode, OnWindows95TheUnitAsksAspi) {
  sim::Machine m = OneAdapter({{{0, 0}, AspiDisk("SN")}});
  // The same address also exists on an NT port with another serial number, so reading SN rather
  // than NT-SN shows which path answered.
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "NT-SN")}));
  sim::SimMachine machine(m);
  sim::ScopedMachine installed(machine);
  CScsiLun unit(UnitAddress{0, 0, 0, 0, false}, nullptr);
  EXPECT_TRUE(unit.IsPresent());
  EXPECT_EQ(unit.Attributes().serialNumber, "SN");
  EXPECT_EQ(unit.RollUpCondition(), 2);
  EXPECT_EQ(machine.Count("CreateFileA"), 0u);
}

TEST(ScsiLunNode, DeviceNameGivenIsUsed) {
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN", 0x5D, 0)}));
  sim::SimMachine machine(m);
  sim::ScopedMachine installed(machine);
  const std::string name = DriveName(0);
  CScsiLun unit(UnitAddress{0, 0, 0, 0, false}, &name);
  EXPECT_EQ(unit.Attributes().serialNumber, "SN");
  EXPECT_EQ(machine.Count("CreateFileA", DriveName(0)) > 0, true);
  // The drive search of BuildUnitDeviceName runs only for the disk node.
  EXPECT_EQ(CountCommands(machine, kTestUnitReady), 1u);
}

TEST(UnitStatusToCondition, EveryCode) {
  const std::uint8_t expected[10] = {1, 1, 2, 4, 1, 1, 2, 4, 3, 3};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(UnitStatusToCondition(static_cast<std::uint8_t>(code)),
              code < 10 ? expected[code] : 1)
        << code;
  }
}

}  // namespace
}  // namespace tlx::test
