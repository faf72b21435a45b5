// The controller registry through the exports: nothing is discovered at load,
// the first query builds it once, the build stops at the first absent port,
// and CleanUpScsi releases it for a rebuild.
#include <gtest/gtest.h>

#include "frame/failing_allocations.h"
#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

// Drives the library's exports against a simulated machine and judges the registry by two things:
// the status each query returns and the requests the machine has logged. Fixture tests get an
// attached library from Load, query it, then count registrations and port opens, so one build
// shows as one registration and two opens of a present port. The Lifecycle tests install their own
// machine and call attach and detach themselves, since the balance of those calls is what they
// examine. Edits to the machine reach query results only after CleanUpScsi or a failed
// registration.
constexpr char kMessage[] = "TLXNFY:  Device info requested";

class RegistryTest : public LibraryTest {};

sim::Machine PortsAt(std::initializer_list<int> numbers) {
  sim::Machine machine;
  // The I/O address follows the port number, so port 3 gets 0x6003. The numbers may leave gaps.
  for (int n : numbers) machine.AddPort(n, MakePort("aic78xx", 0x6000 + n));
  return machine;
}

TEST_F(RegistryTest, FirstQueryBuildsOnceAndLaterQueriesReuseTheTree) {
  sim::SimMachine& machine = Load(PortsAt({0, 1}));
  ASSERT_EQ(machine.Log().size(), 1u) << "attach discovers nothing";
  EXPECT_EQ(machine.Count("RegisterExtensionModule"), 1u);

  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(machine.Count("RegisterWindowMessageA", kMessage), 1u);
  EXPECT_EQ(machine.Count("CreateFileA", PortDevice(0)), 2u) << "the controller and its bus";
  // Taken once the tree is built, so that a single further platform request by the next two
  // queries would change the log's length.
  const std::size_t requests = machine.Log().size();

  EXPECT_EQ(QueryController(1).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(QueryBus(0, 0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(machine.Log().size(), requests) << "no second discovery";
  EXPECT_EQ(machine.OpenHandles(), 0u);
  EXPECT_EQ(machine.OpenKeys(), 0u);
  EXPECT_TRUE(machine.Misuses().empty());
}

TEST_F(RegistryTest, BuildStopsAtTheFirstAbsentPort) {
  sim::SimMachine& machine = Load(PortsAt({0, 1, 3}));
  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(QueryController(1).status, TLXSCAN_QUERY_OK);
  // A build that skipped the gap would put port 3 at key 2, under this selector and under selector
  // 2 below.
  EXPECT_EQ(QueryController(2).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(QueryController(2, 0, 150, 2).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(machine.Count("CreateFileA", PortDevice(2)), 1u);
  EXPECT_EQ(machine.Count("CreateFileA", PortDevice(3)), 0u) << "nothing after the gap";
}

TEST_F(RegistryTest, NoControllerStillCountsAsBuilt) {
  sim::SimMachine& machine = Load(sim::Machine{});
  for (std::uint32_t selector : {0u, 1u, 2u}) {
    const Slice slice = QueryController(0, 0, 150, selector);
    EXPECT_EQ(slice.status, TLXSCAN_QUERY_NOT_FOUND);
    EXPECT_TRUE(slice.Untouched());
  }
  EXPECT_EQ(QueryDevice(0, 0, 0).status, TLXSCAN_QUERY_NOT_FOUND);
  // Four queries have found nothing by now. One registration and one attempt at port 0 show that
  // an empty result is kept and not looked for again by each query.
  EXPECT_EQ(machine.Count("RegisterWindowMessageA"), 1u);
  EXPECT_EQ(machine.Count("CreateFileA", PortDevice(0)), 1u);
}

TEST_F(RegistryTest, CleanUpBeforeAnyQueryAndTwiceIsHarmless) {
  sim::SimMachine& machine = Load(PortsAt({0}));
  CleanUpScsi();
  CleanUpScsi();
  EXPECT_EQ(machine.Log().size(), 1u) << "only the attach";
  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
  CleanUpScsi();
  CleanUpScsi();
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

TEST_F(RegistryTest, QueryAfterCleanUpRegistersAgainAndSeesTheNewHardware) {
  sim::SimMachine& machine = Load(PortsAt({0}));
  EXPECT_EQ(QueryController(1).status, TLXSCAN_QUERY_NOT_FOUND);
  machine.Edit([](sim::Machine& m) { m.AddPort(1, MakePort("atapi", 0x1F0)); });
  // The new port is an IDE channel, which selector 0 would not find in any case. Selector 2
  // numbers every controller, so only the old tree can explain this answer.
  EXPECT_EQ(QueryController(1, 0, 150, 2).status, TLXSCAN_QUERY_NOT_FOUND) << "no rebuild yet";

  CleanUpScsi();
  const Slice slice = QueryController(1, 0, 150, 2);
  EXPECT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), "atapi");
  EXPECT_EQ(machine.Count("RegisterWindowMessageA", kMessage), 2u);
}

TEST_F(RegistryTest, FailedMessageRegistrationBuildsNothingAndIsRetried) {
  sim::Machine description = PortsAt({0});
  // RegisterWindowMessage returns 0 when it fails, so this id makes the registration fail.
  description.messageId = 0;
  sim::SimMachine& machine = Load(std::move(description));
  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(machine.Count("CreateFileA"), 0u);

  machine.Edit([](sim::Machine& m) { m.messageId = 0xC123; });
  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
  // The failed attempt is logged too: one registration for it and one for the retry. Unlike an
  // empty machine, a failed registration does not count as built.
  EXPECT_EQ(machine.Count("RegisterWindowMessageA", kMessage), 2u);
}

TEST_F(RegistryTest, AtMost256Controllers) {
  sim::Machine description;
  for (int n = 0; n < 300; ++n) description.AddPort(n, MakePort("aic78xx", 0x6000));
  sim::SimMachine& machine = Load(std::move(description));
  // Key 255 names the 256th controller, the last that a one-byte key can reach.
  EXPECT_EQ(QueryController(255).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(machine.Count("CreateFileA", PortDevice(256)), 0u);
  // The port-number byte would wrap to 0 here: the build must not create port 0 again.
  EXPECT_EQ(machine.Count("CreateFileA", PortDevice(0)), 2u);
}

// How many controllers a selector numbers: the keys from 0 that find one.
std::size_t ControllersUnder(std::uint32_t selector) {
  // Offset 1 with length 1 reads the single byte after the Condition, so counting rolls up no
  // status. The loop ends at the first key that finds nothing, so the selector must number fewer
  // than 256 controllers: the cast turns 256 back into key 0.
  std::size_t count = 0;
  while (QueryController(static_cast<std::uint8_t>(count), 1, 1, selector).status ==
         TLXSCAN_QUERY_OK) {
    ++count;
  }
  return count;
}

// A failed allocation anywhere in the build leaves the registry holding each
// port at most once, its SCSI controllers indexed, and a later build (after
// CleanUpScsi) holding them all: a build that fails while the controllers are
// indexed must not leave them listed for the next build to add again.
TEST_F(RegistryTest, FailedAllocationInTheBuildLeavesNoSecondCopy) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(0, 0)}));
  description.AddPort(1, MakePort("atapi", 0x1F0, {MakeUnit(0, 0)}));
  description.AddPort(2, MakePort("aic78xx", 0x7000, {MakeUnit(1, 0)}));
  std::size_t allocation = 1;
  // Each pass loads the library afresh and fails the next allocation in turn, until a build
  // finishes before reaching the chosen one.
  for (;; ++allocation) {
    SCOPED_TRACE(::testing::Message() << "allocation " << allocation << " fails");
    sim::SimMachine& machine = Load(description);
    // Record and key are on the stack and the export is called directly, so no allocation of the
    // test itself is counted while the failure is armed.
    std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
    const std::uint8_t key = 0;
    bool failed = false;
    {
      const SystemCallsDoNotFail system(machine);
      FailAllocation(allocation);
      GetScsiControllerEx(record, &key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, 0);
      // Must be read before FailAllocation(0), which clears the flag as well as the countdown. The
      // countdown has to be off before the checks below, which may allocate.
      failed = AllocationFailed();
      FailAllocation(0);
    }
    EXPECT_EQ(machine.OpenHandles(), 0u);
    EXPECT_EQ(machine.OpenKeys(), 0u);
    // Upper limits only, because a build cut short may hold fewer controllers. The exact counts, 3
    // in all and 2 SCSI, are required after CleanUpScsi.
    const std::size_t all = ControllersUnder(2);
    const std::size_t scsi = ControllersUnder(0);
    EXPECT_LE(all, 3u);
    EXPECT_LE(scsi, 2u);
    EXPECT_LE(scsi, all);
    CleanUpScsi();
    EXPECT_EQ(ControllersUnder(2), 3u);
    EXPECT_EQ(ControllersUnder(0), 2u);
    if (!failed || HasFailure()) break;
  }
  // If the failures did not reach the build, the first pass would end the loop with allocation
  // still 1.
  EXPECT_GT(allocation, 10u) << "the build allocates";
}

// The library can be loaded and unloaded many times in one process; the last
// detach releases the tree, and a fresh attach builds again.
TEST(Lifecycle, DetachReleasesTheTreeAndAttachStartsAfresh) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000));
  // One machine outlives all three loads, so its log adds up to one registration for each attach.
  sim::SimMachine machine(std::move(description));
  sim::ScopedMachine installed(machine);
  for (int load = 0; load < 3; ++load) {
    TlxScanProcessAttach();
    EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
    TlxScanProcessDetach();
  }
  EXPECT_EQ(machine.Count("RegisterWindowMessageA", kMessage), 3u);
}

TEST(Lifecycle, WithoutAttachTheQueriesRefuseAndDiscoverNothing) {
  sim::SimMachine machine;
  sim::ScopedMachine installed(machine);
  const std::vector<std::uint8_t> key{0, 0, 0, 0};
  // The key is valid, so the refusal comes from the missing attach and not from the null-key
  // check.
  EXPECT_EQ(RunQuery(GetScsiControllerEx, 150, &key, 0, 150, 0).status, TLXSCAN_QUERY_BAD_REQUEST);
  CleanUpScsi();
  EXPECT_TRUE(machine.Log().empty());
}

TEST(Lifecycle, NestedAttachesKeepTheTreeUntilTheLastDetach) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000));
  sim::SimMachine machine(std::move(description));
  sim::ScopedMachine installed(machine);
  TlxScanProcessAttach();
  TlxScanProcessAttach();
  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
  TlxScanProcessDetach();
  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(machine.Count("RegisterWindowMessageA"), 1u);
  TlxScanProcessDetach();
  TlxScanProcessDetach();  // one too many: ignored
  TlxScanProcessAttach();
  // Were the surplus detach counted, the attach after it would only restore the balance to zero
  // and this query would be refused.
  EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(machine.Count("RegisterWindowMessageA"), 2u);
  TlxScanProcessDetach();
}

}  // namespace
}  // namespace tlx::test
