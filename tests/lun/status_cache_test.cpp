// The unit status cache: how long a fetched code lives, what the registry can
// set, and the clock's edge cases. Fetches are counted as LOG SENSE commands.
#include <gtest/gtest.h>

#include <vector>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

class StatusCacheTest : public LibraryTest {
 protected:
  // One predicting disk; its construction has already polled once when the
  // first query returns, so the log is cleared after it.
  sim::SimMachine& LoadDisk(sim::Machine m = {}) {
    AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN1")}));
    sim::SimMachine& machine = Load(m);
    EXPECT_EQ(QueryLun(0, 0, 0, 0, 0, 1).status, TLXSCAN_QUERY_OK);
    machine.ClearLog();
    return machine;
  }
  std::size_t Polls() { return CountCommands(Sim(), kLogSense); }
  std::uint8_t Status() { return QueryLun(0, 0, 0, 0, 0, 1).U8(0); }
};

TEST_F(StatusCacheTest, CodeLivesThirtySecondsByDefault) {
  struct Case {
    std::int64_t elapsed;
    std::size_t polls;
  };
  for (const Case& c : {Case{0, 0}, Case{29, 0}, Case{30, 1}, Case{31, 1}}) {
    SCOPED_TRACE(c.elapsed);
    LoadDisk();
    Sim().AdvanceClock(c.elapsed);
    Status();
    EXPECT_EQ(Polls(), c.polls);
  }
}

TEST_F(StatusCacheTest, RegistryLife) {
  struct Case {
    const char* name;
    sim::RegistryValue value;
    std::int64_t elapsed;
    std::size_t polls;
  };
  const Case cases[] = {
      {"0: every read fetches", {4, {0, 0, 0, 0}}, 0, 1},
      {"5 seconds, 5 later", {4, {5, 0, 0, 0}}, 5, 1},
      {"120 seconds, 100 later", {4, {120, 0, 0, 0}}, 100, 0},
      {"text \"0\" is ignored", {1, {'0', 0}}, 29, 0},
      {"binary is ignored", {3, {0, 0, 0, 0}}, 29, 0},
      {"a DWORD of 2 bytes is ignored", {4, {5, 0}}, 29, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    m.SetValue(kConfigKey, "MaxSecondsToCacheScsiStatus", c.value);
    LoadDisk(m);
    Sim().AdvanceClock(c.elapsed);
    Status();
    EXPECT_EQ(Polls(), c.polls);
    EXPECT_EQ(Sim().OpenKeys(), 0u);
  }
}

TEST_F(StatusCacheTest, ClockSetBackFetches) {
  LoadDisk();
  Sim().AdvanceClock(-1);
  Status();
  EXPECT_EQ(Polls(), 1u);
}

TEST_F(StatusCacheTest, UnitStatusAndConditionReadTheCacheTwice) {
  sim::Machine m;
  m.SetDword(kConfigKey, "MaxSecondsToCacheScsiStatus", 0);
  LoadDisk(m);
  const Slice s = QueryLun(0, 0, 0, 0, 0, 2);
  EXPECT_EQ(s.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(Polls(), 2u) << "life 0: both reads fetch";

  LoadDisk();
  Sim().AdvanceClock(30);
  QueryLun(0, 0, 0, 0, 0, 2);
  EXPECT_EQ(Polls(), 1u) << "the first read refreshes, the second reads the cache";
}

TEST_F(StatusCacheTest, FirstReadFetchesWhateverTheClock) {
  // The clock is still below the life: only the first fetch can give the code.
  sim::Machine m;
  m.clock = 10;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN1", 0x5D, 0x01)}));
  sim::SimMachine& machine = Load(m);
  const Slice s = QueryLun(0, 0, 0, 0, 0, 2);
  EXPECT_EQ(s.U8(0), 8);
  EXPECT_EQ(s.U8(1), 3);
  EXPECT_EQ(CountCommands(machine, kLogSense), 2u) << "construction and the first fetch";
}

// A LOG SENSE takes time. Each unit reads the clock when its own turn comes
// in a roll-up, so a cache that runs out while another unit is being polled
// is fetched in the same roll-up; and the time of a fetch is the time it
// began, not the time the query began or the fetch ended.
TEST_F(StatusCacheTest, LifeThatEndsWhileAnotherUnitIsPolled) {
  sim::Machine m;
  const std::vector<int> drives =
      AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN-A"), PredictingDisk(1, "SN-B")}));
  sim::SimMachine& machine = Load(m);
  const std::int64_t start = machine.Clock();
  const auto polls = [&](int drive) { return CountCommands(machine, kLogSense, DriveName(drive)); };
  const auto condition = [](std::uint8_t target) { return QueryLun(0, 0, target, 0, 1, 1).U8(1); };

  ASSERT_EQ(condition(0), 2);  // unit A fetched at start
  machine.AdvanceClock(3);
  ASSERT_EQ(condition(1), 2);  // unit B fetched at start + 3
  machine.Edit([start](sim::Machine& edited) {
    for (sim::Unit& unit : edited.ports[0].units) unit.commandSeconds = {{kLogSense, 5}};
    edited.timeline.push_back({start + 31, "B predicts a failure", [](sim::Machine& later) {
                                 later.ports[0].units[1].logPage2F = sim::MakeLogPage2F(0x5D, 0);
                               }});
  });
  machine.ClearLog();

  // At start + 30 A's life is over; its poll lasts until start + 35, when B
  // is 32 seconds old and is polled too, until start + 40.
  machine.AdvanceClock(27);
  EXPECT_EQ(QueryController(0, 0, 1).U8(0), 3) << "B's fresh report";
  EXPECT_EQ(polls(drives[0]), 1u);
  EXPECT_EQ(polls(drives[1]), 1u);
  EXPECT_EQ(machine.Clock(), start + 40);

  // B's code dates from start + 35.
  machine.AdvanceClock(24);
  EXPECT_EQ(condition(1), 3);
  EXPECT_EQ(polls(drives[1]), 1u) << "29 seconds after the fetch began";
  machine.AdvanceClock(1);
  EXPECT_EQ(condition(1), 3);
  EXPECT_EQ(polls(drives[1]), 2u) << "30 seconds after the fetch began";
  EXPECT_EQ(polls(drives[0]), 1u);
}

TEST_F(StatusCacheTest, CachedCodeIsReportedWhileTheUnitChanges) {
  LoadDisk();
  Sim().Edit([](sim::Machine& m) { m.ports[0].units[0].logPage2F = sim::MakeLogPage2F(0x5D, 0); });
  Sim().AdvanceClock(10);
  EXPECT_EQ(QueryLun(0, 0, 0, 0, 1, 1).U8(1), 2) << "cached Condition";
  Sim().AdvanceClock(20);
  EXPECT_EQ(QueryLun(0, 0, 0, 0, 1, 1).U8(1), 3) << "refreshed after 30 seconds";
}

}  // namespace
}  // namespace tlx::test
