// How a request block is submitted: without ASPI, completed at once, with an
// error, through the completion routine, by polling, and given up after the
// bounded wait; and what is kept of a request that was given up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "aspi/aspi_library.h"
#include "aspi/outstanding_srbs.h"
#include "aspi/srb_commands.h"
#include "aspi/srb_queries.h"
#include "platform/byte_reader.h"
#include "platform/win_types.h"
#include "support/aspi_machines.h"
#include "support/sim_library.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

// With a timer that keeps the milliseconds exactly, a polled request is
// given up after this many Sleep(1) calls.
constexpr std::uint32_t kSleepingPolls = CAspiLibrary::kPollWaitMs;
constexpr std::uint32_t kPolls = CAspiLibrary::kYieldingPolls + kSleepingPolls;

class SubmissionTest : public LibraryTest {
 protected:
  // Detaches and attaches again: the last detach gives up what is kept.
  void Reload() {
    TlxScanProcessDetach();
    TlxScanProcessAttach();
  }
};

// The library counts as loaded only when the module and both of its exports are found. Otherwise
// every kind of block is refused with SS_INVALID_CMD.
TEST_F(SubmissionTest, WithoutAspiNothingReachesTheManager) {
  struct Case {
    const char* what;
    bool installed, supportInfo, sendCommand;
  };
  // Each row takes away one thing and leaves the other two, so every condition is shown to be
  // enough by itself.
  const Case cases[] = {{"not installed", false, true, true},
                        {"no SendASPI32Command", true, true, false},
                        {"no GetASPI32SupportInfo", true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Machine machine = AspiMachine(sim::AspiCompletion::Immediate);
    machine.aspi.installed = c.installed;
    machine.aspi.hasGetSupportInfo = c.supportInfo;
    machine.aspi.hasSendCommand = c.sendCommand;
    sim::SimMachine& sim = Load(machine);
    CAspiLibrary aspi;
    EXPECT_FALSE(aspi.IsLoaded());
    HostAdapterInfo info{};
    CSrbHaInquiry inquiry(info);
    DeviceTypeRecord type{};
    CSrbGetDevType devType(type);
    std::uint8_t buffer[36];
    CSrbInquiry exec(0, 0, 0, buffer, sizeof buffer);
    EXPECT_EQ(aspi.SendCommand(inquiry), SS_INVALID_CMD);
    EXPECT_EQ(aspi.SendCommand(devType), SS_INVALID_CMD);
    EXPECT_EQ(aspi.SendCommand(exec), SS_INVALID_CMD);
    // Neither export is called even where it exists: in the second row GetASPI32SupportInfo is
    // there, yet it is not asked while SendASPI32Command is missing.
    EXPECT_EQ(sim.Count("SendASPI32Command"), 0u);
    EXPECT_EQ(sim.Count("GetASPI32SupportInfo"), 0u);
  }
}

// Two lookups, one for each export. The support information is asked for on loading, before any
// block is sent.
TEST_F(SubmissionTest, LoadsTheLibraryAndAsksForSupportInfoOnce) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Immediate));
  CAspiLibrary aspi;
  EXPECT_TRUE(aspi.IsLoaded());
  EXPECT_EQ(sim.Count("LoadLibraryA", "WNASPI32.DLL"), 1u);
  EXPECT_EQ(sim.Count("GetProcAddress"), 2u);
  EXPECT_EQ(sim.Count("GetASPI32SupportInfo"), 1u);
}

// When the manager has finished by the time the call returns, SendCommand copies the results
// itself and never touches the semaphore.
TEST_F(SubmissionTest, ImmediateCompletionCopiesBeforeReturning) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Immediate));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  std::memset(buffer, 0xEE, sizeof buffer);
  CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
  ASSERT_EQ(aspi.SendCommand(block), SS_COMP);
  // The vendor name of standard INQUIRY data is the 8 characters from byte 8.
  EXPECT_EQ(ByteReader(buffer, sizeof buffer).Text(8, 8), "BRISANDO");
  EXPECT_EQ(sim.Count("WaitForSingleObject"), 0u);
}

// A failed request returns its error with the caller's fields as they were. A caller who wants the
// target status or sense data must call CopyResults itself.
TEST_F(SubmissionTest, AnErrorStatusCopiesNothing) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Immediate));
  CAspiLibrary aspi;
  // The disk has no informational exceptions log page: CHECK CONDITION.
  std::uint8_t page[10];
  CSrbLogSenseIE block(0, 0, 0, page, sizeof page);
  EXPECT_EQ(aspi.SendCommand(block), win::kSsErr);
  EXPECT_EQ(block.Params().targetStatus, 0);
  EXPECT_EQ(block.Sense()[0], 0);
  // The caller copies what the SRB holds.
  block.CopyResults();
  EXPECT_EQ(block.Params().targetStatus, win::kScsiStatusCheckCondition);
  // 0x70 marks current sense data in fixed format, whose byte 2 holds the sense key in its low
  // four bits.
  EXPECT_EQ(block.Sense()[0], 0x70);
  EXPECT_EQ(block.Sense()[2] & 0x0F, 0x05);  // ILLEGAL REQUEST

  sim.Edit([](sim::Machine& machine) { machine.aspi.completion = sim::AspiCompletion::Error; });
  std::uint8_t buffer[36];
  // Filled before the block is built, so a zero at byte 8 afterwards can only come from the
  // constructor's clearing, not from data of the failed request.
  std::memset(buffer, 0xEE, sizeof buffer);
  CSrbInquiry failing(0, 1, 0, buffer, sizeof buffer);
  EXPECT_EQ(aspi.SendCommand(failing), win::kSsErr);
  EXPECT_EQ(buffer[8], 0);  // as the block cleared it
}

// The manager calls the completion routine, which releases the semaphore SendCommand waits on. The
// block is finished then, but its data are still in the block's own buffer.
TEST_F(SubmissionTest, PostedCompletionReleasesTheSemaphore) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Posted));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  {
    // The inner scope destroys the block before the counts below: a completed block closes its
    // semaphore and leaves nothing among the outstanding SRBs.
    CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
    ASSERT_EQ(aspi.SendCommand(block), SS_COMP);
    // On this path the caller copies the results.
    EXPECT_EQ(buffer[8], 0);
    // Must come before the block goes out of scope, as the bounce buffer holding the data goes
    // with it.
    block.CopyResults();
  }
  EXPECT_EQ(ByteReader(buffer, sizeof buffer).Text(8, 8), "BRISANDO");
  // A single wait bounded at 2000 ms, which the semaphore ends early, so no abort follows.
  EXPECT_EQ(RequestsWithCode(sim, "WaitForSingleObject", 2000), 1u);
  EXPECT_EQ(sim.Count("ReleaseSemaphore"), 1u);
  EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), 0u);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 0u);
  EXPECT_EQ(sim.OpenHandles(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

// After the wait runs out the request is aborted once and SS_PENDING returned. An abort does not
// prove that the manager has let go of the SRB, so its memory has to outlive the block object.
TEST_F(SubmissionTest, ACompletionRoutineNeverCalledIsAbortedOnceAfter2000Ms) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Never));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  {
    CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
    EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
    block.CopyResults();  // the request may still run: nothing is copied
  }
  EXPECT_EQ(RequestsWithCode(sim, "WaitForSingleObject", 2000), 1u);
  EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), 1u);
  // The abort is the last thing asked of the system: there is no second wait and no retry after
  // it.
  const sim::Request abort = sim.Log().back();
  EXPECT_EQ(abort.code, win::kScAbortSrb);
  EXPECT_EQ(abort.target, "HA0");

  // The block is kept, with its semaphore, while the request may complete.
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
  // The cleanup waits for kept requests, but one that still has not completed stays in the list
  // with its semaphore open.
  CleanUpScsi();
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
  EXPECT_EQ(sim.OpenHandles(), 1u);
  // The last detach leaves it, and its semaphore, to the manager.
  Reload();
  EXPECT_EQ(TheOutstandingSrbs().Size(), 0u);
  // The list is empty but the handle is still open: closing it could pull the semaphore from under
  // a completion routine that runs later.
  EXPECT_EQ(sim.OpenHandles(), 1u);
  EXPECT_TRUE(sim.Misuses().empty());
}

// With CreateSemaphoreA failing, a block has nothing to wait on and offers no completion routine,
// which sends SendCommand down its polling path.
sim::Machine WithoutSemaphores(sim::AspiCompletion completion) {
  sim::Machine machine = AspiMachine(completion);
  sim::Fault fault;
  fault.api = "CreateSemaphoreA";
  machine.faults.push_back(fault);
  return machine;
}

// A missing semaphore costs only the waiting method: the request is still sent once and its result
// still arrives.
TEST_F(SubmissionTest, WithoutASemaphoreTheStatusIsPolled) {
  sim::SimMachine& sim = Load(WithoutSemaphores(sim::AspiCompletion::Polled));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
  EXPECT_EQ(block.GetCompletionRoutine(), nullptr);
  ASSERT_EQ(aspi.SendCommand(block), SS_COMP);
  // Without SRB_POSTING: the manager has no routine to call.
  for (const sim::Request& request : sim.Log()) {
    if (request.api == "SendASPI32Command" && request.code == win::kScExecScsiCmd) {
      EXPECT_EQ(request.flags, win::kSrbDirIn);
    }
  }
  // Copied by the submission, as on the immediate path.
  EXPECT_EQ(ByteReader(buffer, sizeof buffer).Text(8, 8), "BRISANDO");
  // The status turned final within the yielding phase, after three calls of Sleep(0), so the 1 ms
  // sleeps were never reached.
  EXPECT_EQ(RequestsWithCode(sim, "Sleep", 0), 3u);
  EXPECT_EQ(sim.Count("WaitForSingleObject"), 0u);
  EXPECT_EQ(AspiRequests(sim, win::kScExecScsiCmd), 1u);
}

TEST_F(SubmissionTest, APolledRequestThatNeverCompletesIsGivenUp) {
  sim::SimMachine& sim = Load(WithoutSemaphores(sim::AspiCompletion::Never));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  {
    CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
    EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
  }
  EXPECT_EQ(RequestsWithCode(sim, "Sleep", 0), CAspiLibrary::kYieldingPolls);
  EXPECT_EQ(RequestsWithCode(sim, "Sleep", 1), kSleepingPolls);
  EXPECT_EQ(sim.Count("Sleep"), kPolls);
  EXPECT_EQ(AspiRequests(sim, win::kScExecScsiCmd), 1u);
  EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), 1u);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
}

// The block's own transfer buffer is what makes this work: the manager writes there, never into
// memory the caller may already have reused or freed.
TEST_F(SubmissionTest, ALateCompletionAfterTheAbortFindsItsMemory) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::AfterAbort));
  CAspiLibrary aspi;
  std::vector<std::uint8_t> buffer(36);
  {
    CSrbInquiry block(0, 1, 0, buffer.data(), 36);
    EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
  }
  EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), 1u);
  // The caller reuses its buffer at once; the manager completes the request
  // now, into the memory that was kept (AddressSanitizer watches).
  std::memset(buffer.data(), 0x5A, buffer.size());
  // Real time, not the simulated clock: the late completion arrives on its own, so the loop looks
  // every millisecond and gives up after ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim.Count("ReleaseSemaphore") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The request has signalled by now, so the cleanup can free the kept block and close its
  // semaphore.
  CleanUpScsi();
  EXPECT_EQ(TheOutstandingSrbs().Size(), 0u);
  EXPECT_EQ(sim.Count("ReleaseSemaphore"), 1u);
  // Any byte other than 0x5A would mean that the late INQUIRY data had reached the caller's
  // buffer.
  for (std::uint8_t byte : buffer) ASSERT_EQ(byte, 0x5A);
  EXPECT_EQ(sim.OpenHandles(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

// A hung unit costs one wait and one abort, not one for each attempt, and the list of kept blocks
// cannot grow with the number of calls.
TEST_F(SubmissionTest, AUnitWithARequestOutstandingIsSentNothingMoreUntilItCompletes) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Never));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  // Each call builds a new block and destroys it on return, so what holds the later requests back
  // is the list of outstanding SRBs, not the block.
  const auto inquire = [&](std::uint8_t target) {
    CSrbInquiry block(0, target, 0, buffer, sizeof buffer);
    return aspi.SendCommand(block);
  };
  // The first call is sent, waited for and aborted; the other 39 find the unit busy and return
  // SS_PENDING without reaching the manager, as the two counts below show.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(inquire(1), SS_PENDING) << i;
  EXPECT_EQ(AspiRequests(sim, win::kScExecScsiCmd), 1u);
  EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), 1u);
  // Another unit on the same adapter, and the adapter itself, still get theirs.
  EXPECT_EQ(inquire(0), SS_PENDING);
  EXPECT_EQ(AspiRequests(sim, win::kScExecScsiCmd), 2u);
  HostAdapterInfo info{};
  CSrbHaInquiry haInquiry(info);
  // A host adapter inquiry addresses no unit, so the two pending requests on adapter 0 do not hold
  // it back.
  EXPECT_EQ(aspi.SendCommand(haInquiry), SS_COMP);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 2u);
  // The blocks that were not sent closed their semaphores.
  EXPECT_EQ(sim.OpenHandles(), 2u);
}

// The completion routine only signals; the memory is given back later, when another submission
// looks through the list.
TEST_F(SubmissionTest, AKeptBlockThatCompletesLateIsFreedByTheNextSubmission) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::AfterAbort));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  {
    CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
    EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim.Count("ReleaseSemaphore") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Already complete, yet still listed, because nothing has been submitted since the signal.
  ASSERT_EQ(TheOutstandingSrbs().Size(), 1u);
  // The unit whose request is over takes work again.
  sim.Edit([](sim::Machine& machine) { machine.aspi.completion = sim::AspiCompletion::Immediate; });
  CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
  // The finished block has to leave the list before the check for a busy unit, or this request
  // would get SS_PENDING again.
  EXPECT_EQ(aspi.SendCommand(block), SS_COMP);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 0u);
  EXPECT_EQ(sim.OpenHandles(), 1u);  // the block still alive here
  EXPECT_TRUE(sim.Misuses().empty());
}

TEST_F(SubmissionTest, TheAbortNamesTheRequestsOwnAdapter) {
  sim::Machine machine = AspiMachine(sim::AspiCompletion::Never);
  // A copy of the first adapter, so that target 1 exists on both and only the adapter number can
  // tell the two requests apart.
  machine.aspi.adapters.push_back(machine.aspi.adapters[0]);
  sim::SimMachine& sim = Load(machine);
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  // Adapter 1, since an abort that left its adapter number at zero would go unnoticed with adapter
  // 0.
  CSrbInquiry block(1, 1, 0, buffer, sizeof buffer);
  EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
  const sim::Request abort = sim.Log().back();
  EXPECT_EQ(abort.code, win::kScAbortSrb);
  EXPECT_EQ(abort.target, "HA1");
}

// SS_PENDING ends the block's claim on the caller's memory: neither the data, the sense bytes nor
// the status fields may be written after it.
TEST_F(SubmissionTest, AfterATimeOutTheCallersRecordIsLeftAsItIs) {
  Load(AspiMachine(sim::AspiCompletion::Never));
  CAspiLibrary aspi;
  // Misaligned for the mask: the data go through a bounce buffer.
  alignas(4) std::uint8_t storage[40];
  std::uint8_t* const buffer = storage + 1;
  ExecScsiParams params{};
  std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  std::uint8_t sense[14];
  params.haId = 0;
  params.targetId = 1;
  params.srbFlags = win::kSrbPosting | win::kSrbDirIn;
  params.dataLength = 36;
  params.dataBuffer = buffer;
  params.cdbLength = sizeof cdb;
  params.cdb = cdb;
  params.senseLength = sizeof sense;
  params.senseBuffer = sense;
  params.alignmentMask = 3;
  CSrbExecScsiCmd block(params);
  EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
  // Everything the caller handed over is marked after the time-out, as if it were in use again;
  // CopyResults must then leave every mark in place.
  std::memset(buffer, 0x5A, 36);
  std::memset(sense, 0x5A, sizeof sense);
  params.haStatus = 0x5A;
  params.targetStatus = 0x5A;
  block.CopyResults();
  for (int i = 0; i < 36; ++i) ASSERT_EQ(buffer[i], 0x5A) << i;
  for (std::uint8_t byte : sense) ASSERT_EQ(byte, 0x5A);
  EXPECT_EQ(params.haStatus, 0x5A);
  EXPECT_EQ(params.targetStatus, 0x5A);
}

// The manager writes the final status before it calls the completion routine.
TEST_F(SubmissionTest, TheDrainFreesABlockOnlyAfterItsSignal) {
  sim::Machine machine = AspiMachine(sim::AspiCompletion::AfterAbort);
  // This opens a gap in which the SRB already shows a final status while the completion routine
  // has still to run.
  machine.aspi.statusBeforePost = true;
  sim::SimMachine& sim = Load(machine);
  {
    CAspiLibrary aspi;
    std::uint8_t buffer[36];
    CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
    EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
    // Byte 1 of an SRB is its status. Freeing the block on that alone would leave the coming
    // routine with a freed semaphore and block, so the signal has to decide.
    EXPECT_NE(block.GetSrb()[1], SS_PENDING);  // final, the routine not called yet
  }
  // The drain's waits run out before the routine comes: the block stays.
  CleanUpScsi();
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim.Count("ReleaseSemaphore") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sim.Count("ReleaseSemaphore"), 1u);
  // The signal has come now, so the same call that kept the block before frees it.
  CleanUpScsi();
  EXPECT_EQ(TheOutstandingSrbs().Size(), 0u);
  EXPECT_EQ(sim.OpenHandles(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

// The time allowed is shared by all the kept blocks, so the cleanup takes no longer however many
// units hang.
TEST_F(SubmissionTest, TheDrainWaits2000MsInAll) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Never));
  {
    CAspiLibrary aspi;
    std::uint8_t buffer[36];
    // Three different targets, because a second request to the same unit would not be sent or
    // kept. Target 2 has no device, but its request stays pending just the same.
    for (std::uint8_t target = 0; target < 3; ++target) {
      CSrbInquiry block(0, target, 0, buffer, sizeof buffer);
      EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
    }
  }
  ASSERT_EQ(TheOutstandingSrbs().Size(), 3u);
  // Drops the waits of the three submissions, which would otherwise be added to the sum below.
  sim.ClearLog();
  CleanUpScsi();
  std::uint32_t waited = 0;
  for (const sim::Request& request : sim.Log()) {
    if (request.api == "WaitForSingleObject" || request.api == "Sleep") waited += request.code;
  }
  // Giving each block the full allowance would make the sum three times as large.
  EXPECT_EQ(waited, OutstandingSrbs::kDrainWaitMs);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 3u);
  EXPECT_EQ(sim.OpenHandles(), 3u);
}

// A wait that fails at once takes no time on the clock; the drain counts its
// slice in full and still ends.
TEST_F(SubmissionTest, WaitsThatFailAtOnceStillEndTheDrain) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Never));
  {
    CAspiLibrary aspi;
    std::uint8_t buffer[36];
    CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
    EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
  }
  sim.Edit([](sim::Machine& machine) {
    sim::Fault fault;
    fault.api = "WaitForSingleObject";
    machine.faults.push_back(fault);
  });
  sim.ClearLog();
  const std::uint32_t start = sim.GetTickCount();
  CleanUpScsi();
  EXPECT_EQ(sim.GetTickCount(), start);
  // One look without waiting, then a slice at a time.
  EXPECT_EQ(sim.Count("WaitForSingleObject"),
            1 + 2 * (OutstandingSrbs::kDrainWaitMs / OutstandingSrbs::kDrainSliceMs));
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
}

// Every wait keeps to GetTickCount: with the timer of Windows NT (15.625 ms)
// and of Windows 95/98/Me (55 ms) each Sleep(1) and each timed-out wait lasts
// whole ticks, and still the polled request, the completion wait and the
// drain each end within their limit plus one tick, also when the count wraps
// during the wait. A request that completes while it is polled costs no tick.
TEST_F(SubmissionTest, EveryWaitEndsWithinItsLimitAndOneTickOnACoarseTimer) {
  struct Timer {
    std::uint32_t tickMicroseconds;
    std::uint32_t tickCount;
  };
  const Timer timers[] = {{0, 5000},
                          {15625, 5000},
                          {55000, 5000},
                          {15625, 0xFFFFFFFFu - 1000},
                          {55000, 0xFFFFFFFFu - 30}};
  for (const Timer& timer : timers) {
    SCOPED_TRACE(testing::Message()
                 << "tick " << timer.tickMicroseconds << " us, count from " << timer.tickCount);
    const std::uint32_t tickMs = (timer.tickMicroseconds + 999) / 1000;
    const auto machineWith = [&](sim::Machine machine) {
      machine.timerTickMicroseconds = timer.tickMicroseconds;
      machine.tickCount = timer.tickCount;
      return machine;
    };
    const auto expectWithinLimit = [&](std::uint32_t elapsed, std::uint32_t limit) {
      EXPECT_GE(elapsed, limit);
      EXPECT_LE(elapsed, limit + tickMs);
    };
    std::uint8_t buffer[36];
    {
      SCOPED_TRACE("polled, completes");
      sim::SimMachine& sim = Load(machineWith(WithoutSemaphores(sim::AspiCompletion::Polled)));
      CAspiLibrary aspi;
      const std::uint32_t start = sim.GetTickCount();
      CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
      EXPECT_EQ(aspi.SendCommand(block), SS_COMP);
      EXPECT_EQ(sim.GetTickCount() - start, 0u);
      EXPECT_EQ(RequestsWithCode(sim, "Sleep", 1), 0u);
    }
    {
      SCOPED_TRACE("polled, never completes");
      sim::SimMachine& sim = Load(machineWith(WithoutSemaphores(sim::AspiCompletion::Never)));
      CAspiLibrary aspi;
      const std::uint32_t start = sim.GetTickCount();
      CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
      EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
      expectWithinLimit(sim.GetTickCount() - start, CAspiLibrary::kPollWaitMs);
      EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), 1u);
    }
    {
      SCOPED_TRACE("completion routine never called, then the drain");
      sim::SimMachine& sim = Load(machineWith(AspiMachine(sim::AspiCompletion::Never)));
      {
        CAspiLibrary aspi;
        for (std::uint8_t target = 0; target < 3; ++target) {
          const std::uint32_t start = sim.GetTickCount();
          CSrbInquiry block(0, target, 0, buffer, sizeof buffer);
          EXPECT_EQ(aspi.SendCommand(block), SS_PENDING);
          expectWithinLimit(sim.GetTickCount() - start, CAspiLibrary::kCompletionWaitMs);
        }
      }
      const std::uint32_t start = sim.GetTickCount();
      CleanUpScsi();
      expectWithinLimit(sim.GetTickCount() - start, OutstandingSrbs::kDrainWaitMs);
      EXPECT_EQ(TheOutstandingSrbs().Size(), 3u);
    }
  }
}

}  // namespace
}  // namespace tlx::test
