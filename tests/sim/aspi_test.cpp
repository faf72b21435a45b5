// ASPI for Win32: loading, the request blocks, the completion modes and the
// semaphores completion routines release.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "sim_test_util.h"

namespace tlx::sim {
namespace {

using namespace testing;

#pragma pack(push, 1)
// An execute request as the library lays it out: the SRB and its sense area.
struct ExecSrb {
  // The SRB comes first, so the block's address is also the SRB's address, and the posted test
  // compares the two. One-byte packing leaves no padding between the SRB and the sense area behind
  // it.
  win::SrbExecScsiCmd srb;
  // Two bytes longer than the 14 that Exec asks for, so a sense copy that runs too far becomes
  // visible.
  std::uint8_t sense[16];
};
#pragma pack(pop)

// The entry points found in the loaded library. A pointer stays null if the library does not load
// or lacks that export.
struct Entries {
  win::GetAspi32SupportInfoFn supportInfo = nullptr;
  win::SendAspi32CommandFn send = nullptr;
};

// A failed load gives back two null pointers and reports no test failure by itself. Tests that
// call an entry straight away therefore need a machine with ASPI installed and that export
// present.
Entries Load(SimMachine& sim) {
  Entries entries;
  const win::Module module = sim.LoadLibraryA("wnaspi32.dll");
  if (module == 0) return entries;
  entries.supportInfo = reinterpret_cast<win::GetAspi32SupportInfoFn>(
      sim.GetProcAddress(module, "GetASPI32SupportInfo"));
  entries.send =
      reinterpret_cast<win::SendAspi32CommandFn>(sim.GetProcAddress(module, "SendASPI32Command"));
  return entries;
}

// Windows 98 with one IDE adapter: a disk at target 0 and a CD-ROM at target 1.
Machine AspiMachine(AspiCompletion completion) {
  Machine machine;
  machine.platformId = win::kVerPlatformWin32Windows;
  machine.aspi.installed = true;
  machine.aspi.completion = completion;
  AspiAdapter adapter;
  // The literal has exactly 16 characters, so the copy fills the field and drops the terminating
  // zero. The identifier below reaches 16 with eight explicit zeros after its eight letters.
  std::memcpy(adapter.managerId.data(), "ASPI for WIN32  ", 16);
  std::memcpy(adapter.identifier.data(), "ESDI_506\0\0\0\0\0\0\0\0", 16);
  adapter.unique[3] = 16;
  AspiTarget disk;
  disk.driveFlags = 1;
  disk.int13Unit = 0x80;
  disk.heads = 255;
  disk.sectors = 63;
  disk.unit = MakeDisk(0, "DISK", "ATA DISK", "WD-1234");
  // With the page gone the disk refuses LOG SENSE with CHECK CONDITION, which is how the execute
  // test obtains sense data.
  disk.unit.logPage2F.reset();
  // The key is the target id, then the LUN.
  adapter.targets[{0, 0}] = disk;
  AspiTarget cdrom;
  // The type is given twice, here and in the INQUIRY bytes below; keep both at 5 so that the
  // target describes itself consistently.
  cdrom.deviceType = 5;
  cdrom.unit.inquiry = MakeInquiry(5, "CDROM", "DRIVE", "1.0", true);
  adapter.targets[{1, 0}] = cdrom;
  machine.aspi.adapters = {adapter};
  return machine;
}

// The block keeps the caller's buffer pointer, so the buffer must outlive the request. The CDB is
// copied without a length check and has to fit CDBByte. SRB_PostProc is left null; a test that
// wants a callback sets it on the returned block.
ExecSrb Exec(std::uint8_t target, const Bytes& cdb, std::uint8_t* buffer, std::uint32_t length) {
  ExecSrb block{};
  block.srb.header.SRB_Cmd = win::kScExecScsiCmd;
  block.srb.header.SRB_Flags = win::kSrbPosting | win::kSrbDirIn;
  block.srb.SRB_Target = target;
  block.srb.SRB_BufLen = length;
  block.srb.SRB_BufPointer = buffer;
  block.srb.SRB_SenseLen = 14;
  block.srb.SRB_CDBLen = static_cast<std::uint8_t>(cdb.size());
  std::memcpy(block.srb.CDBByte, cdb.data(), cdb.size());
  // A filler that no expected sense byte equals, so bytes the library did not write can be told
  // from bytes it wrote as zero.
  std::memset(block.sense, 0xEE, sizeof block.sense);
  return block;
}

TEST(Aspi, LoadsOnlyWhenInstalledAndWithTheEntryPointsItHas) {
  Machine machine = AspiMachine(AspiCompletion::Immediate);
  // Takes away one export while the library itself still loads, so a missing function is seen
  // apart from a missing library.
  machine.aspi.hasGetSupportInfo = false;
  SimMachine sim(machine);
  const Entries entries = Load(sim);
  EXPECT_EQ(entries.supportInfo, nullptr);
  ASSERT_NE(entries.send, nullptr);
  EXPECT_EQ(sim.LoadLibraryA("KERNEL32.DLL"), 0u);
  // A full path, upper case and a missing extension still lead to the same library.
  EXPECT_NE(sim.LoadLibraryA("C:\\WINDOWS\\SYSTEM\\WNASPI32"), 0u);

  SimMachine full(AspiMachine(AspiCompletion::Immediate));
  // The status is in the high byte and the adapter count in the low byte: 0x01 and 0x01 make
  // 0x0101.
  EXPECT_EQ(Load(full).supportInfo(), 0x0101u);  // SS_COMP, one adapter

  // A default machine has no ASPI, so the load fails and even a made-up module handle yields no
  // function.
  SimMachine absent;
  EXPECT_EQ(absent.LoadLibraryA("WNASPI32.DLL"), 0u);
  EXPECT_EQ(absent.GetProcAddress(0x10000000, "SendASPI32Command"), nullptr);
}

TEST(Aspi, AnswersAdapterAndTargetQueries) {
  SimMachine sim(AspiMachine(AspiCompletion::Immediate));
  const Entries aspi = Load(sim);

  win::SrbHaInquiry inquiry{};
  inquiry.header.SRB_Cmd = win::kScHaInquiry;
  EXPECT_EQ(aspi.send(&inquiry), win::kSsComp);
  EXPECT_EQ(inquiry.header.SRB_Status, win::kSsComp);
  EXPECT_EQ(inquiry.HA_Count, 1);
  EXPECT_EQ(inquiry.HA_SCSI_ID, 7);
  EXPECT_EQ(std::memcmp(inquiry.HA_Identifier, "ESDI_506\0", 9), 0);
  EXPECT_EQ(inquiry.HA_Unique[3], 16);
  // The same block is sent again with only the adapter number changed. Adapter 0 is the only one,
  // so 1 is the first invalid number.
  inquiry.header.SRB_HaId = 1;
  EXPECT_EQ(aspi.send(&inquiry), win::kSsInvalidHa);

  struct Case {
    std::uint8_t target, lun, status, deviceType;
  };
  // Target 0 exists at LUN 0 only, so LUN 1 has no device, and the zeroed type field is expected
  // to be zero still.
  const Case cases[] = {
      {0, 0, win::kSsComp, 0}, {1, 0, win::kSsComp, 5}, {0, 1, win::kSsNoDevice, 0}};
  for (const Case& c : cases) {
    win::SrbGetDevType type{};
    type.header.SRB_Cmd = win::kScGetDevType;
    type.SRB_Target = c.target;
    type.SRB_Lun = c.lun;
    EXPECT_EQ(aspi.send(&type), c.status);
    EXPECT_EQ(type.SRB_DeviceType, c.deviceType);
  }

  // Adapter, target and LUN stay zero from the initialisation, which addresses the disk.
  win::SrbGetDiskInfo disk{};
  disk.header.SRB_Cmd = win::kScGetDiskInfo;
  EXPECT_EQ(aspi.send(&disk), win::kSsComp);
  EXPECT_EQ(disk.SRB_DriveFlags, 1);
  EXPECT_EQ(disk.SRB_Int13HDriveInfo, 0x80);
  EXPECT_EQ(disk.SRB_Heads, 255);
  EXPECT_EQ(disk.SRB_Sectors, 63);

  // The disk query was the last request sent, so it is the last log entry.
  const Request last = sim.Log().back();
  EXPECT_EQ(last.api, "SendASPI32Command");
  EXPECT_EQ(last.code, win::kScGetDiskInfo);
  EXPECT_EQ(last.target, "HA0");
}

TEST(Aspi, ExecuteRequestsRunTheUnitModel) {
  SimMachine sim(AspiMachine(AspiCompletion::Immediate));
  const Entries aspi = Load(sim);
  std::uint8_t buffer[64] = {};
  ExecSrb inquiry = Exec(1, Inquiry(36), buffer, 36);
  EXPECT_EQ(aspi.send(&inquiry), win::kSsComp);
  EXPECT_EQ(inquiry.srb.SRB_TargStat, 0);
  // The vendor field is bytes 8 to 15, padded with blanks to eight characters.
  EXPECT_EQ(ByteReader(buffer, 36).Text(8, 8), "CDROM   ");

  // LOG SENSE of a unit without the page: CHECK CONDITION, sense cut to SRB_SenseLen.
  ExecSrb log = Exec(0, {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 10, 0}, buffer, 10);
  EXPECT_EQ(aspi.send(&log), win::kSsErr);
  EXPECT_EQ(log.srb.header.SRB_Status, win::kSsErr);
  EXPECT_EQ(log.srb.SRB_TargStat, win::kScsiStatusCheckCondition);
  // 0x70 marks fixed-format sense for the current command. Bytes 12 and 13 hold the additional
  // code 24h/00h, invalid field in the CDB. With SRB_SenseLen at 14 the last byte written is 13,
  // so byte 14 still holds the filler.
  EXPECT_EQ(log.sense[0], 0x70);
  EXPECT_EQ(log.sense[12], 0x24);
  EXPECT_EQ(log.sense[13], 0x00);
  EXPECT_EQ(log.sense[14], 0xEE);

  // No unit sits at target 9. The fault is reported in the host adapter status, since no target
  // was there to give one.
  ExecSrb nobody = Exec(9, Inquiry(36), buffer, 36);
  EXPECT_EQ(aspi.send(&nobody), win::kSsErr);
  EXPECT_EQ(nobody.srb.SRB_HaStat, 0x11);  // selection time-out

  // A request that found no target is still logged with its CDB and target id.
  EXPECT_EQ(sim.Log().back().cdb, Inquiry(36));
  EXPECT_EQ(sim.Log().back().targetId, 9);
}

TEST(Aspi, ExecuteRequestsTakeTheUnitsTime) {
  Machine machine = AspiMachine(AspiCompletion::Immediate);
  // Keyed by opcode: INQUIRY, 12h, takes three seconds on the CD-ROM only.
  machine.aspi.adapters[0].targets[{1, 0}].unit.commandSeconds = {{0x12, 3}};
  SimMachine sim(machine);
  const Entries aspi = Load(sim);
  const std::int64_t start = sim.Clock();
  std::uint8_t buffer[36] = {};
  ExecSrb disk = Exec(0, Inquiry(36), buffer, 36);
  EXPECT_EQ(aspi.send(&disk), win::kSsComp);
  // The disk has no such entry, so the same command leaves the clock alone; only the CD-ROM's
  // request moves it, by 3, before the send returns.
  EXPECT_EQ(sim.Clock(), start);
  ExecSrb cdrom = Exec(1, Inquiry(36), buffer, 36);
  EXPECT_EQ(aspi.send(&cdrom), win::kSsComp);
  EXPECT_EQ(sim.Clock(), start + 3);
}

// What the post routine needs and what it saw. It is handed nothing but the SRB pointer, so the
// rest has to reach it through a global.
struct PostRecord {
  SimMachine* sim = nullptr;
  win::Handle semaphore = 0;
  std::atomic<int> calls{0};
  std::atomic<void*> srb{nullptr};
  // Not atomic: it is written before the semaphore is released and read after the wait has
  // succeeded, or on the same thread.
  std::thread::id thread;
};
// Shared by the posted tests. Each one sets the machine, the semaphore and the call count before
// it sends.
PostRecord post;

void RecordingPostProc(void* srb) {
  post.thread = std::this_thread::get_id();
  post.srb = srb;
  ++post.calls;
  // The release comes last, because the waiting test may read the record as soon as it wakes.
  post.sim->ReleaseSemaphore(post.semaphore, 1);
}

TEST(Aspi, PostedCompletionCallsThePostRoutineFromAnotherThread) {
  SimMachine sim(AspiMachine(AspiCompletion::Posted));
  const Entries aspi = Load(sim);
  post.sim = &sim;
  // Starts at zero, so the wait can succeed only after the post routine has released it.
  post.semaphore = sim.CreateSemaphoreA(0, 1);
  post.calls = 0;
  std::uint8_t buffer[36] = {};
  ExecSrb block = Exec(0, Inquiry(36), buffer, 36);
  block.srb.SRB_PostProc = &RecordingPostProc;

  // The send reports pending even if the other thread has already finished, so the result is read
  // from the block after the wait.
  EXPECT_EQ(aspi.send(&block), win::kSsPending);
  EXPECT_EQ(sim.WaitForSingleObject(post.semaphore, 2000), win::kWaitObject0);
  EXPECT_EQ(block.srb.header.SRB_Status, win::kSsComp);
  EXPECT_EQ(ByteReader(buffer, 36).Text(16, 8), "ATA DISK");
  EXPECT_EQ(post.calls.load(), 1);
  EXPECT_EQ(post.srb.load(), &block);
  EXPECT_NE(post.thread, std::this_thread::get_id());
  EXPECT_TRUE(sim.CloseHandle(post.semaphore));
  EXPECT_TRUE(sim.Misuses().empty());
}

// postAtOnce: the post routine has run on the submitting thread before
// SendASPI32Command returns SS_PENDING, so the wait that follows succeeds
// at once.
TEST(Aspi, PostedCompletionAtOnceRunsThePostRoutineBeforeTheSendReturns) {
  SimOptions options;
  options.postAtOnce = true;
  SimMachine sim(AspiMachine(AspiCompletion::Posted), options);
  const Entries aspi = Load(sim);
  post.sim = &sim;
  post.semaphore = sim.CreateSemaphoreA(0, 1);
  post.calls = 0;
  std::uint8_t buffer[36] = {};
  ExecSrb block = Exec(0, Inquiry(36), buffer, 36);
  block.srb.SRB_PostProc = &RecordingPostProc;

  EXPECT_EQ(aspi.send(&block), win::kSsPending);
  // Checked before any wait, which proves that the routine ran inside the send.
  EXPECT_EQ(post.calls.load(), 1);
  EXPECT_EQ(post.thread, std::this_thread::get_id());
  EXPECT_EQ(block.srb.header.SRB_Status, win::kSsComp);
  EXPECT_EQ(ByteReader(buffer, 36).Text(16, 8), "ATA DISK");
  // A timeout of zero is enough, as the release has already happened.
  EXPECT_EQ(sim.WaitForSingleObject(post.semaphore, 0), win::kWaitObject0);
  EXPECT_TRUE(sim.CloseHandle(post.semaphore));
  EXPECT_TRUE(sim.Misuses().empty());
}

TEST(Aspi, PolledCompletionTurnsAfterAFewSleeps) {
  SimMachine sim(AspiMachine(AspiCompletion::Polled));
  const Entries aspi = Load(sim);
  std::uint8_t buffer[36] = {};
  ExecSrb block = Exec(0, Inquiry(36), buffer, 36);
  EXPECT_EQ(aspi.send(&block), win::kSsPending);
  int sleeps = 0;
  // The limit of 100 turns a request that stays pending into a failed expectation instead of an
  // endless loop.
  while (block.srb.header.SRB_Status == win::kSsPending && sleeps < 100) {
    sim.Sleep(0);
    ++sleeps;
  }
  EXPECT_EQ(block.srb.header.SRB_Status, win::kSsComp);
  // At least two sleeps are needed, so code that looks again after a single one would still find
  // the request pending.
  EXPECT_GT(sleeps, 1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(ByteReader(buffer, 36).Text(8, 4), "DISK");
}

TEST(Aspi, NeverCompletingRequestsTimeOutAtOnceAndCanBeAborted) {
  SimMachine sim(AspiMachine(AspiCompletion::Never));
  const Entries aspi = Load(sim);
  const win::Handle semaphore = sim.CreateSemaphoreA(0, 1);
  std::uint8_t buffer[36] = {};
  ExecSrb block = Exec(0, Inquiry(36), buffer, 36);
  block.srb.SRB_PostProc = &RecordingPostProc;
  EXPECT_EQ(aspi.send(&block), win::kSsPending);
  EXPECT_EQ(sim.WaitForSingleObject(semaphore, 2000), win::kWaitTimeout);
  // The timeout ends the wait, not the request: the block is still pending and must stay alive.
  EXPECT_EQ(block.srb.header.SRB_Status, win::kSsPending);

  win::SrbAbort abort{};
  abort.header.SRB_Cmd = win::kScAbortSrb;
  abort.SRB_ToAbort = &block;
  // The abort reports its own success. The aborted block keeps its pending status, so that status
  // cannot be used to learn that the abort worked.
  EXPECT_EQ(aspi.send(&abort), win::kSsComp);
  EXPECT_EQ(sim.Count("SendASPI32Command"), 2u);
  EXPECT_EQ(sim.Log().back().code, win::kScAbortSrb);
  EXPECT_EQ(block.srb.header.SRB_Status, win::kSsPending);

  // The Error mode returns its status and moves nothing.
  Machine machine = AspiMachine(AspiCompletion::Error);
  machine.aspi.errorStatus = 0x04;
  SimMachine failing(machine);
  ExecSrb refused = Exec(0, Inquiry(36), buffer, 36);
  EXPECT_EQ(Load(failing).send(&refused), 0x04u);
  EXPECT_EQ(refused.srb.header.SRB_Status, 0x04);
  // The pending request before this one wrote nothing either, so the buffer is still zero; a
  // delivered INQUIRY would have put the vendor's 'D' here.
  EXPECT_EQ(buffer[8], 0);
}

// A unit's commands that never complete stay pending whatever the manager's
// mode; the unit's other commands and the other units complete as usual.
TEST(Aspi, AUnitsNeverCompletedCommandsStayPendingInAnyMode) {
  Machine machine = AspiMachine(AspiCompletion::Immediate);
  machine.aspi.adapters[0].targets[{0, 0}].unit.neverCompleteOpcodes = {0x4D};
  SimMachine sim(machine);
  const Entries aspi = Load(sim);
  std::uint8_t buffer[36] = {};
  ExecSrb hung = Exec(0, {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 36, 0}, buffer, 36);
  EXPECT_EQ(aspi.send(&hung), win::kSsPending);
  EXPECT_EQ(hung.srb.header.SRB_Status, win::kSsPending);
  // The same unit answers a different opcode while the LOG SENSE is outstanding.
  ExecSrb inquiry = Exec(0, Inquiry(36), buffer, 36);
  EXPECT_EQ(aspi.send(&inquiry), win::kSsComp);
  ExecSrb other = Exec(1, Inquiry(36), buffer, 36);
  EXPECT_EQ(aspi.send(&other), win::kSsComp);
  EXPECT_EQ(hung.srb.header.SRB_Status, win::kSsPending);
}

// With simulatedWaits a semaphore wait that times out and a Sleep pass on
// the simulated clock, milliseconds adding up to seconds; a wait that is
// signalled and a machine without the flag take no simulated time.
TEST(Semaphores, SimulatedWaitsMoveTheClock) {
  for (const bool simulated : {false, true}) {
    Machine machine;
    machine.simulatedWaits = simulated;
    SimMachine sim(machine);
    const std::int64_t start = sim.ClockMilliseconds();
    // The count of one satisfies the first wait at once and leaves the second to time out.
    const win::Handle semaphore = sim.CreateSemaphoreA(1, 1);
    EXPECT_EQ(sim.WaitForSingleObject(semaphore, 2000), win::kWaitObject0);
    EXPECT_EQ(sim.WaitForSingleObject(semaphore, 2000), win::kWaitTimeout);
    for (int i = 0; i < 3; ++i) sim.Sleep(400);
    // One timed-out wait of 2000 ms and three sleeps of 400 ms make 3200. Clock counts whole
    // seconds, so it shows 3 and the remaining 200 ms appear only in milliseconds.
    const std::int64_t waited = simulated ? 3200 : 0;
    EXPECT_EQ(sim.ClockMilliseconds() - start, waited) << simulated;
    EXPECT_EQ(sim.Clock() - start / 1000, waited / 1000) << simulated;
    EXPECT_EQ(sim.OpenSemaphores(), 1u);
    EXPECT_TRUE(sim.CloseHandle(semaphore));
    EXPECT_EQ(sim.OpenSemaphores(), 0u);
  }
}

TEST(Semaphores, CountAndRefuseMisuse) {
  SimMachine sim;
  const win::Handle semaphore = sim.CreateSemaphoreA(1, 1);
  ASSERT_NE(semaphore, 0u);
  EXPECT_FALSE(sim.ReleaseSemaphore(semaphore, 1));  // already at its maximum
  EXPECT_EQ(sim.WaitForSingleObject(semaphore, 0), win::kWaitObject0);
  EXPECT_EQ(sim.WaitForSingleObject(semaphore, 2000), win::kWaitTimeout);
  EXPECT_TRUE(sim.ReleaseSemaphore(semaphore, 1));
  // An initial count above the maximum is refused and creates no handle, so the semaphore above is
  // the only one open.
  EXPECT_EQ(sim.CreateSemaphoreA(2, 1), 0u);
  EXPECT_EQ(sim.OpenHandles(), 1u);
  EXPECT_TRUE(sim.CloseHandle(semaphore));
  EXPECT_FALSE(sim.ReleaseSemaphore(semaphore, 1));
  EXPECT_EQ(sim.WaitForSingleObject(semaphore, 0), 0xFFFFFFFFu);
  // Four calls in this test are refused but two misuses are counted, so a refusal is not in itself
  // a misuse.
  EXPECT_EQ(sim.Misuses().size(), 2u);
}

}  // namespace
}  // namespace tlx::sim
