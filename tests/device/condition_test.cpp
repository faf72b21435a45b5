// Conditions rolled up from the logical units through the device, the bus and
// the controller, and the broadcast each of those records sends when its
// Condition changes. Each node keeps its own last reported value.
#include <gtest/gtest.h>

#include <vector>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

constexpr std::uint8_t kFailurePredicted = 0x5D;

// A disk at (port 0, target, lun) that is physical drive `drive`; it reports
// informational exceptions, with `asc` in its log page (0: none).
void AddDisk(sim::Machine& machine, int drive, std::uint8_t target, std::uint8_t lun,
             std::uint8_t asc) {
  sim::Unit unit = sim::MakeDisk(target, "TALVEX", "DISK", "SN" + std::to_string(drive));
  unit.lun = lun;
  unit.logPage2F = sim::MakeLogPage2F(asc, 0);
  machine.ports[0].units.push_back(unit);
  sim::PhysicalDrive physical;
  physical.port = 0;
  physical.targetId = target;
  physical.lun = lun;
  physical.geometry = sim::Geometry{};
  machine.drives[drive] = physical;
}

class ConditionTest : public LibraryTest {};

TEST_F(ConditionTest, EveryLayerTakesItsWorstChild) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000));
  AddDisk(description, 0, 1, 0, 0);                            // Condition 2
  AddDisk(description, 1, 1, 1, kFailurePredicted);            // Condition 3
  AddDisk(description, 2, 2, 0, 0);                            // Condition 2
  description.ports[0].units.push_back(MakeUnit(3, 0, 0, 5));  // no reporting: 1
  Load(std::move(description));

  EXPECT_EQ(QueryDevice(0, 0, 1, 1, 1).U8(1), 3);
  EXPECT_EQ(QueryDevice(0, 0, 2, 1, 1).U8(1), 2);
  EXPECT_EQ(QueryDevice(0, 0, 3, 1, 1).U8(1), 1);
  EXPECT_EQ(QueryBus(0, 0, 0, 1).U8(0), 3);
  EXPECT_EQ(QueryController(0, 0, 1).U8(0), 3);
}

// The worst unit wins wherever it stands in the device's list, first
// included: the device keeps the greatest value, not the last it saw.
TEST_F(ConditionTest, DeviceTakesItsWorstUnitInAnyOrder) {
  struct Case {
    std::vector<std::uint8_t> units;  // the Condition of each LUN, 0, 1, 2, ...
    std::uint8_t device;
  };
  const Case cases[] = {
      {{3, 2}, 3}, {{3, 1}, 3}, {{2, 1}, 2}, {{3, 2, 1}, 3}, {{1, 3, 2}, 3}, {{2, 3, 1}, 3},
  };
  for (const Case& c : cases) {
    sim::Machine description;
    description.AddPort(0, MakePort("aic78xx", 0x6000));
    int drive = 0;
    for (std::size_t lun = 0; lun < c.units.size(); ++lun) {
      const auto at = static_cast<std::uint8_t>(lun);
      if (c.units[lun] == 1) {
        description.ports[0].units.push_back(MakeUnit(1, at, 0, 5));  // no reporting
      } else {
        AddDisk(description, drive++, 1, at, c.units[lun] == 3 ? kFailurePredicted : 0);
      }
    }
    Load(std::move(description));
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.units.begin(), c.units.end())));
    for (std::size_t lun = 0; lun < c.units.size(); ++lun) {
      ASSERT_EQ(QueryLun(0, 0, 1, static_cast<std::uint8_t>(lun), 1, 1).U8(1), c.units[lun]);
    }
    EXPECT_EQ(QueryDevice(0, 0, 1, 1, 1).U8(1), c.device);
    EXPECT_EQ(QueryBus(0, 0, 0, 1).U8(0), c.device);
    EXPECT_EQ(QueryController(0, 0, 1).U8(0), c.device);
  }
}

TEST_F(ConditionTest, DeviceConditionBroadcastsEachChange) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000));
  AddDisk(description, 0, 1, 0, 0);
  sim::SimMachine& machine = Load(std::move(description));

  EXPECT_EQ(QueryDevice(0, 0, 1, 0, 1).U8(0), 1) << "the status alone";
  EXPECT_TRUE(machine.Posted().empty()) << "no roll-up without the Condition";

  EXPECT_EQ(QueryDevice(0, 0, 1, 1, 1).U8(1), 2);
  EXPECT_EQ(machine.Posted().size(), 1u) << "the first 2 differs from the starting 1";
  EXPECT_EQ(QueryDevice(0, 0, 1, 1, 1).U8(1), 2);
  EXPECT_EQ(machine.Posted().size(), 1u);

  machine.Edit([](sim::Machine& m) {
    m.ports[0].units[0].logPage2F = sim::MakeLogPage2F(kFailurePredicted, 0);
  });
  machine.AdvanceClock(30);  // the unit's status is cached for 30 seconds
  EXPECT_EQ(QueryDevice(0, 0, 1, 0, 2).U8(1), 3);
  ASSERT_EQ(machine.Posted().size(), 2u);
  EXPECT_EQ(machine.Posted()[1].wParam, 4u);

  // The bus and the controller report the same change for themselves.
  EXPECT_EQ(QueryBus(0, 0, 0, 1).U8(0), 3);
  EXPECT_EQ(QueryController(0, 0, 1).U8(0), 3);
  EXPECT_EQ(machine.Posted().size(), 4u);
  EXPECT_EQ(QueryBus(0, 0, 0, 1).U8(0), 3);
  EXPECT_EQ(machine.Posted().size(), 4u);
}

}  // namespace
}  // namespace tlx::test
