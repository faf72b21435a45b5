// A unit whose requests never complete, seen through the exports over weeks
// of polling and rebuilds: it holds nothing of any other unit up, and the
// library keeps one ASPI module throughout.
#include <gtest/gtest.h>

#include <vector>

#include "aspi/outstanding_srbs.h"
#include "platform/win_types.h"
#include "support/aspi_machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

constexpr std::uint8_t kLogSense = 0x4D;
constexpr std::int64_t kPastStatusLife = 31;

// Two adapters with a disk each; every LOG SENSE on adapter 1 stays pending
// and is never completed.
sim::Machine OneUnitHangs() {
  sim::AspiAdapter first = AspiAdapter("aic78xx");
  first.targets[{0, 0}] = AspiDisk("FIRST");
  sim::AspiAdapter second = AspiAdapter("aic78xx");
  second.targets[{0, 0}] = AspiDisk("SECOND");
  sim::Machine machine = Windows98({first, second});
  sim::Fault hang;
  hang.api = "SendASPI32Command";
  hang.target = "HA1";
  hang.opcode = kLogSense;
  hang.error = 0x100;  // the low byte: SS_PENDING
  machine.faults.push_back(hang);
  return machine;
}

class HungUnitTest : public LibraryTest {};

TEST_F(HungUnitTest, AHungUnitNeverSilencesAnotherNorTheNextBuild) {
  sim::SimMachine& sim = Load(OneUnitHangs());
  for (int poll = 0; poll < 40; ++poll) {
    sim.AdvanceClock(kPastStatusLife);
    ASSERT_EQ(QueryLun(1, 0, 0, 0).status, TLXSCAN_QUERY_OK);
  }
  // Sent once, while the tree was built; every poll since found it pending.
  std::size_t hungLogSenses = 0;
  for (const sim::Request& request : sim.Log()) {
    hungLogSenses += request.target == "HA1" && !request.cdb.empty() && request.cdb[0] == kLogSense;
  }
  EXPECT_EQ(hungLogSenses, 1u);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);

  // The other disk starts predicting failure, and is heard.
  sim.Edit([](sim::Machine& m) {
    m.aspi.adapters[0].targets[{0, 0}].unit.logPage2F = sim::MakeLogPage2F(0x5D, 0);
  });
  sim.AdvanceClock(kPastStatusLife);
  const Slice lun = QueryLun(0, 0, 0, 0);
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 8);
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_CONDITION_OFFSET), 3);
  EXPECT_FALSE(sim.Posted().empty());

  // The rebuild finds both adapters and both units.
  CleanUpScsi();
  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(QueryController(1).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(QueryLun(1, 0, 0, 0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
  EXPECT_TRUE(sim.Misuses().empty());
}

// A host adapter inquiry that never completes on adapter 1 holds up adapter 1
// alone: the next build is sent none for it and still finds adapter 0 (the
// walk of the adapters ends at the first that does not answer).
TEST_F(HungUnitTest, AHungHostAdapterInquiryHoldsUpOnlyItsAdapter) {
  std::vector<sim::AspiAdapter> adapters;
  for (const char* serial : {"FIRST", "SECOND"}) {
    adapters.push_back(AspiAdapter("aic78xx"));
    adapters.back().targets[{0, 0}] = AspiDisk(serial);
  }
  sim::Machine machine = Windows98(adapters);
  sim::Fault hang;
  hang.api = "SendASPI32Command";
  hang.target = "HA1";
  hang.code = win::kScHaInquiry;
  hang.error = 0x100;  // the low byte: SS_PENDING
  machine.faults.push_back(hang);
  sim::SimMachine& sim = Load(machine);
  const auto inquiries = [&sim](const char* adapter) {
    std::size_t count = 0;
    for (const sim::Request& request : sim.Log()) {
      count += request.code == win::kScHaInquiry && request.target == adapter;
    }
    return count;
  };
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build);
    if (build > 0) CleanUpScsi();
    EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(QueryLun(0, 0, 0, 0).Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, 6), "FIRST");
    EXPECT_EQ(QueryController(1).status, TLXSCAN_QUERY_NOT_FOUND);
    EXPECT_EQ(inquiries("HA0"), build + 1u);
  }
  EXPECT_EQ(inquiries("HA1"), 1u);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
  EXPECT_TRUE(sim.Misuses().empty());
}

TEST_F(HungUnitTest, OneModuleReferenceAfterTenRebuilds) {
  sim::SimMachine& sim = Load(OneUnitHangs());
  for (int build = 0; build < 10; ++build) {
    ASSERT_EQ(QueryLun(0, 0, 0, 0).status, TLXSCAN_QUERY_OK);
    CleanUpScsi();
  }
  EXPECT_EQ(sim.Count("LoadLibraryA", "WNASPI32.DLL"), 1u);
  EXPECT_EQ(sim.Count("GetProcAddress"), 2u);
  EXPECT_EQ(sim.Count("GetASPI32SupportInfo"), 1u);
}

}  // namespace
}  // namespace tlx::test
