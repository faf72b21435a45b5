// Units on IDE channels are never sent a serial-number INQUIRY, MODE SENSE or
// LOG SENSE; and a unit's Condition rolls up through its device and bus to
// its controller.
#include <gtest/gtest.h>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

class IdeAndRollUpTest : public LibraryTest {};

TEST_F(IdeAndRollUpTest, IdeUnitsGetNoSerialModeOrLogCommands) {
  // Port 0: a SCSI disk; port 1: the primary IDE channel with a disk that
  // would answer every page, and a CD-ROM; port 2: an IDE channel known by
  // its driver only.
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SCSI-SN", 0x5D, 0)}));
  sim::Unit ideCd = PredictingDisk(1, "CD-SN", 0x5D, 0);
  ideCd.inquiry[0] = 5;
  const std::vector<int> ideDrives =
      AddPortWithDrives(m, 1, IdeChannel(0x1F0, {PredictingDisk(0, "IDE-SN", 0x5D, 0), ideCd}));
  const std::vector<int> ultraDrives =
      AddPortWithDrives(m, 2, MakePort("Ultra66", 0xD000, {PredictingDisk(0, "U-SN", 0x5D, 0)}));
  m.volumes['C'] = sim::Volume{ideDrives.at(0)};
  sim::SimMachine& machine = Load(m);

  struct Case {
    const char* name;
    std::uint8_t controller;
    std::uint8_t target;
    std::uint32_t selector;
  };
  const Case cases[] = {
      {"IDE disk", 0, 0, 1},
      {"IDE CD-ROM", 0, 1, 1},
      {"disk on an ultra66 channel", 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Slice s = QueryLun(c.controller, 0, c.target, 0, 0, TLXSCAN_LUN_RECORD_SIZE, c.selector);
    ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(s.U8(0), 1);
    EXPECT_EQ(s.U8(1), 1);
    EXPECT_EQ(s.Text(58, 21), "");
    EXPECT_EQ(s.U32(111), 0u);
    machine.AdvanceClock(30);
  }
  EXPECT_EQ(QueryDisk(0, 0, 0, 0, 0, TLXSCAN_DISK_RECORD_SIZE, 1).U32(77), 1u << 2)
      << "an IDE disk finds its volume by address";
  EXPECT_EQ(QueryLun(0, 0, 0, 0).U8(0), 8) << "the SCSI disk is polled";

  for (const std::string& device : {PortDevice(1), PortDevice(2), DriveName(ideDrives.at(0)),
                                    DriveName(ultraDrives.at(0)), VolumeDevice('C')}) {
    EXPECT_EQ(CountForbiddenOnIde(machine, device), 0u) << device;
  }
  EXPECT_GT(CountForbiddenOnIde(machine, DriveName(0)), 0u) << "the SCSI disk is asked";
}

TEST_F(IdeAndRollUpTest, WorstUnitConditionReachesTheController) {
  sim::Machine m;
  AddPortWithDrives(m, 0,
                    ScsiPort({PredictingDisk(0, "A", 0x00, 0), PredictingDisk(1, "B", 0x00, 0),
                              PlainUnit(2, 1)}));
  sim::SimMachine& machine = Load(m);
  EXPECT_EQ(QueryController(0, 0, 1).U8(0), 2);
  EXPECT_EQ(QueryDevice(0, 0, 2, 1, 1).U8(1), 1) << "a tape without failure prediction";

  machine.Edit([](sim::Machine& edited) {
    edited.ports[0].units[1].logPage2F = sim::MakeLogPage2F(0x5D, 0x00);
  });
  machine.AdvanceClock(30);
  EXPECT_EQ(QueryDevice(0, 0, 1, 1, 1).U8(1), 3);
  EXPECT_EQ(QueryDevice(0, 0, 0, 1, 1).U8(1), 2);
  EXPECT_EQ(QueryBus(0, 0, 0, 1).U8(0), 3);
  EXPECT_EQ(QueryController(0, 0, 1).U8(0), 3);
}

}  // namespace
}  // namespace tlx::test
