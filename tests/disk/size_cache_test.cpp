// The disk size cache: its life, the registry value that sets it, and its
// independence from the unit-status life. Measurements are counted as
// IOCTL_DISK_GET_DRIVE_GEOMETRY requests.
#include <gtest/gtest.h>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

class SizeCacheTest : public LibraryTest {
 protected:
  // The disk measures itself once during construction; the log is cleared
  // after the first query, whose read of the size is the first fetch.
  sim::SimMachine& LoadDisk(sim::Machine m = {}) {
    AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN")}));
    sim::SimMachine& machine = Load(m);
    EXPECT_EQ(QueryDisk(0, 0, 0, 0, 1, 4).status, TLXSCAN_QUERY_OK);
    machine.ClearLog();
    return machine;
  }
  std::size_t Measurements() {
    std::size_t count = 0;
    for (const sim::Request& r : Sim().Log()) count += r.code == 0x70000 ? 1 : 0;
    return count;
  }
};

TEST_F(SizeCacheTest, Lives) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> life;
    std::int64_t elapsed;
    std::size_t measurements;
  };
  const Case cases[] = {
      {"default, 10 seconds", std::nullopt, 10, 0},
      {"default, 30 seconds", std::nullopt, 30, 1},
      {"life 0", 0, 0, 1},
      {"life 60, 59 seconds", 60, 59, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    if (c.life) m.SetDword(kConfigKey, "MaxSecondsToCacheScsiSize", *c.life);
    LoadDisk(m);
    Sim().AdvanceClock(c.elapsed);
    EXPECT_EQ(QueryDisk(0, 0, 0, 0, 1, 4).U32(1), 1000u);
    EXPECT_EQ(Measurements(), c.measurements);
  }
}

TEST_F(SizeCacheTest, SizeAndStatusLivesAreIndependent) {
  sim::Machine m;
  m.SetDword(kConfigKey, "MaxSecondsToCacheScsiStatus", 0);
  m.SetString(kConfigKey, "MaxSecondsToCacheScsiSize", "0");  // text: ignored
  LoadDisk(m);
  Sim().AdvanceClock(5);
  QueryDisk(0, 0, 0, 0, 0, 5);
  EXPECT_EQ(Measurements(), 0u) << "the size keeps its 30 seconds";
  EXPECT_EQ(CountCommands(Sim(), kLogSense), 1u) << "the status lives 0 seconds";
}

// The disk record reads the unit status first; when that LOG SENSE takes
// time, the size cache reads the clock after it, not before.
TEST_F(SizeCacheTest, LifeThatEndsWhileTheUnitIsPolled) {
  LoadDisk();
  Sim().Edit([](sim::Machine& m) { m.ports[0].units[0].commandSeconds = {{kLogSense, 5}}; });
  Sim().AdvanceClock(27);
  const Slice s = QueryDisk(0, 0, 0, 0, 0, 5);
  EXPECT_EQ(s.U8(0), 2);
  EXPECT_EQ(s.U32(1), 1000u);
  EXPECT_EQ(CountCommands(Sim(), kLogSense), 1u);
  EXPECT_EQ(Measurements(), 1u) << "32 seconds old when its turn came";
}

TEST_F(SizeCacheTest, RemeasuredSizeFollowsTheDisk) {
  LoadDisk();
  Sim().Edit([](sim::Machine& m) { m.drives[0].geometry->cylinders = 2000; });
  Sim().AdvanceClock(29);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0, 1, 4).U32(1), 1000u);
  Sim().AdvanceClock(1);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0, 1, 4).U32(1), 2000u);
}

}  // namespace
}  // namespace tlx::test
