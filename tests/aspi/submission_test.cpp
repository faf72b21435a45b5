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

constexpr std::uint32_t kPolls = CAspiLibrary::kYieldingPolls + CAspiLibrary::kSleepingPolls;

class SubmissionTest : public LibraryTest {
 protected:
  // Detaches and attaches again: the last detach gives up what is kept.
  void Reload() {
    TlxScanProcessDetach();
    TlxScanProcessAttach();
  }
};

TEST_F(SubmissionTest, WithoutAspiNothingReachesTheManager) {
  struct Case {
    const char* what;
    bool installed, supportInfo, sendCommand;
  };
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
    EXPECT_EQ(sim.Count("SendASPI32Command"), 0u);
    EXPECT_EQ(sim.Count("GetASPI32SupportInfo"), 0u);
  }
}

TEST_F(SubmissionTest, LoadsTheLibraryAndAsksForSupportInfoOnce) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Immediate));
  CAspiLibrary aspi;
  EXPECT_TRUE(aspi.IsLoaded());
  EXPECT_EQ(sim.Count("LoadLibraryA", "WNASPI32.DLL"), 1u);
  EXPECT_EQ(sim.Count("GetProcAddress"), 2u);
  EXPECT_EQ(sim.Count("GetASPI32SupportInfo"), 1u);
}

TEST_F(SubmissionTest, ImmediateCompletionCopiesBeforeReturning) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Immediate));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  std::memset(buffer, 0xEE, sizeof buffer);
  CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
  ASSERT_EQ(aspi.SendCommand(block), SS_COMP);
  EXPECT_EQ(ByteReader(buffer, sizeof buffer).Text(8, 8), "BRISANDO");
  EXPECT_EQ(sim.Count("WaitForSingleObject"), 0u);
}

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
  EXPECT_EQ(block.Sense()[0], 0x70);
  EXPECT_EQ(block.Sense()[2] & 0x0F, 0x05);  // ILLEGAL REQUEST

  sim.Edit([](sim::Machine& machine) { machine.aspi.completion = sim::AspiCompletion::Error; });
  std::uint8_t buffer[36];
  std::memset(buffer, 0xEE, sizeof buffer);
  CSrbInquiry failing(0, 1, 0, buffer, sizeof buffer);
  EXPECT_EQ(aspi.SendCommand(failing), win::kSsErr);
  EXPECT_EQ(buffer[8], 0);  // as the block cleared it
}

TEST_F(SubmissionTest, PostedCompletionReleasesTheSemaphore) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Posted));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  {
    CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
    ASSERT_EQ(aspi.SendCommand(block), SS_COMP);
    // On this path the caller copies the results.
    EXPECT_EQ(buffer[8], 0);
    block.CopyResults();
  }
  EXPECT_EQ(ByteReader(buffer, sizeof buffer).Text(8, 8), "BRISANDO");
  EXPECT_EQ(RequestsWithCode(sim, "WaitForSingleObject", 2000), 1u);
  EXPECT_EQ(sim.Count("ReleaseSemaphore"), 1u);
  EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), 0u);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 0u);
  EXPECT_EQ(sim.OpenHandles(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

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
  const sim::Request abort = sim.Log().back();
  EXPECT_EQ(abort.code, win::kScAbortSrb);
  EXPECT_EQ(abort.target, "HA0");

  // The block is kept, with its semaphore, while the request may complete.
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
  CleanUpScsi();
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
  EXPECT_EQ(sim.OpenHandles(), 1u);
  Reload();
  EXPECT_EQ(TheOutstandingSrbs().Size(), 0u);
  EXPECT_EQ(sim.OpenHandles(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

sim::Machine WithoutSemaphores(sim::AspiCompletion completion) {
  sim::Machine machine = AspiMachine(completion);
  sim::Fault fault;
  fault.api = "CreateSemaphoreA";
  machine.faults.push_back(fault);
  return machine;
}

TEST_F(SubmissionTest, WithoutASemaphoreTheStatusIsPolled) {
  sim::SimMachine& sim = Load(WithoutSemaphores(sim::AspiCompletion::Polled));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
  EXPECT_EQ(block.GetCompletionRoutine(), nullptr);
  ASSERT_EQ(aspi.SendCommand(block), SS_COMP);
  // Copied by the submission, as on the immediate path.
  EXPECT_EQ(ByteReader(buffer, sizeof buffer).Text(8, 8), "BRISANDO");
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
  EXPECT_EQ(RequestsWithCode(sim, "Sleep", 1), CAspiLibrary::kSleepingPolls);
  EXPECT_EQ(sim.Count("Sleep"), kPolls);
  EXPECT_EQ(AspiRequests(sim, win::kScExecScsiCmd), 1u);
  EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), 1u);
  EXPECT_EQ(TheOutstandingSrbs().Size(), 1u);
}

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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim.Count("ReleaseSemaphore") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CleanUpScsi();
  EXPECT_EQ(TheOutstandingSrbs().Size(), 0u);
  EXPECT_EQ(sim.Count("ReleaseSemaphore"), 1u);
  for (std::uint8_t byte : buffer) ASSERT_EQ(byte, 0x5A);
  EXPECT_EQ(sim.OpenHandles(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

TEST_F(SubmissionTest, WhatIsKeptIsBounded) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Never));
  CAspiLibrary aspi;
  std::uint8_t buffer[36];
  std::vector<std::uint8_t> statuses;
  for (std::size_t i = 0; i < OutstandingSrbs::kCapacity + 4; ++i) {
    CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
    statuses.push_back(aspi.SendCommand(block));
  }
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_EQ(statuses[i], i < OutstandingSrbs::kCapacity ? SS_PENDING : SS_INVALID_CMD) << i;
  }
  EXPECT_EQ(AspiRequests(sim, win::kScExecScsiCmd), OutstandingSrbs::kCapacity);
  EXPECT_EQ(AspiRequests(sim, win::kScAbortSrb), OutstandingSrbs::kCapacity);
  // The blocks that were refused were never handed over; their semaphores are closed.
  EXPECT_EQ(sim.OpenHandles(), OutstandingSrbs::kCapacity);

  // The last detach gives them up; submissions go through again.
  sim.Edit([](sim::Machine& machine) { machine.aspi.completion = sim::AspiCompletion::Immediate; });
  Reload();
  EXPECT_EQ(sim.OpenHandles(), 0u);
  CSrbInquiry block(0, 1, 0, buffer, sizeof buffer);
  EXPECT_EQ(aspi.SendCommand(block), SS_COMP);
}

}  // namespace
}  // namespace tlx::test
