// Device names and the bookkeeping of handles.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_util.h"

namespace tlx::sim {
namespace {

using namespace testing;

TEST(Handles, DeviceNamesOpenTheDevicesThatExist) {
  Machine machine = SmallMachine();
  // The port exists but refuses to open, unlike port 2, which the table expects to be absent.
  machine.ports[1].opens = false;
  // A two-digit number, so that the name parser has to read more than one digit.
  machine.ports[12] = Port{};
  machine.drives[2].opens = false;
  SimMachine sim(machine);
  struct Case {
    const char* name;
    bool opens;
  };
  // Names match in any letter case. A port name needs its closing colon and takes no leading zero,
  // a physical drive has no colon, and the device prefix is required.
  const Case cases[] = {
      {"\\\\.\\scsi0:", true},
      {"\\\\.\\ScSi0:", true},
      {"\\\\.\\scsi12:", true},
      {"\\\\.\\scsi012:", false},
      {"\\\\.\\scsi0", false},
      {"\\\\.\\scsi1:", false},  // opens = false
      {"\\\\.\\scsi2:", false},
      {"\\\\.\\PHYSICALDRIVE1", true},
      {"\\\\.\\physicaldrive2", false},
      {"\\\\.\\physicaldrive3", false},
      {"\\\\.\\c:", true},
      {"\\\\.\\F:", true},
      {"\\\\.\\D:", false},
      {"\\\\.\\VWIN32", false},  // Windows NT
      {"scsi0:", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const win::Handle handle = Open(sim, c.name);
    EXPECT_EQ(handle != win::kInvalidHandleValue, c.opens);
    if (!c.opens) {
      // A device that refuses to open gives the same error as one that does not exist.
      EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorFileNotFound));
    }
    if (c.opens) sim.CloseHandle(handle);
  }
  EXPECT_EQ(sim.OpenHandles(), 0u);

  // Every open is logged with its mode.
  sim.CreateFileA("\\\\.\\scsi0:", win::kGenericRead, win::kFileShareRead, win::kOpenExisting, 0);
  const Request open = sim.Log().back();
  EXPECT_EQ(open.api, "CreateFileA");
  EXPECT_EQ(open.code, win::kGenericRead);
  EXPECT_EQ(open.share, win::kFileShareRead);
  EXPECT_EQ(open.disposition, win::kOpenExisting);
  EXPECT_TRUE(open.succeeded);
  // The count ignores letter case: the table opened this port as scsi0: and ScSi0:, and the open
  // just above makes three. The name without the device prefix is not counted.
  EXPECT_EQ(sim.Count("CreateFileA", "\\\\.\\SCSI0:"), 3u);
}

TEST(Handles, MisusesAreRefusedAndRecorded) {
  SimMachine sim(SmallMachine());
  // Collects every value handed out, so that a value returned again after its close fails the
  // insert.
  std::set<win::Handle> seen;
  for (int i = 0; i < 5; ++i) {
    const win::Handle handle = Open(sim, "\\\\.\\scsi0:");
    EXPECT_TRUE(seen.insert(handle).second) << "handle value reused";
    EXPECT_TRUE(sim.CloseHandle(handle));
  }
  const win::Handle closed = *seen.begin();
  EXPECT_TRUE(sim.Misuses().empty());

  EXPECT_FALSE(sim.CloseHandle(closed));
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorInvalidHandle));
  std::uint32_t returned = 0;
  std::uint8_t buffer[512];
  EXPECT_FALSE(sim.DeviceIoControl(closed, win::kIoctlScsiGetInquiryData, nullptr, 0, buffer,
                                   sizeof buffer, &returned));
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorInvalidHandle));
  // This value stands for a failed open and was not handed out, so it is reported as unknown and
  // not as closed.
  EXPECT_FALSE(sim.CloseHandle(win::kInvalidHandleValue));
  const std::vector<std::string> misuses = sim.Misuses();
  // The three refused calls appear in call order: the second close, the control request, then the
  // invalid handle.
  ASSERT_EQ(misuses.size(), 3u);
  // A closed handle is told from one never handed out, though its entry is gone.
  EXPECT_NE(misuses[0].find("used after its close"), std::string::npos) << misuses[0];
  EXPECT_NE(misuses[1].find("used after its close"), std::string::npos) << misuses[1];
  EXPECT_NE(misuses[2].find("unknown handle"), std::string::npos) << misuses[2];

  const win::Handle open = Open(sim, "\\\\.\\physicaldrive0");
  EXPECT_EQ(sim.OpenHandles(), 1u);
  sim.CloseHandle(open);
  EXPECT_EQ(sim.OpenHandles(), 0u);
}

// Quiet: no log, but sequence numbers, faults, misuses and the handle and
// key counts as ever; a close that a fault fails leaves its handle open and
// is counted.
TEST(Handles, QuietMachineKeepsEverythingButTheLog) {
  Machine machine = SmallMachine();
  Fault fault;
  fault.api = "CloseHandle";
  // Sequence numbers count requests of every kind, so the two opens take 1 and 2 and the first
  // close is number 3.
  fault.sequence = 3;
  machine.faults.push_back(fault);
  SimOptions options;
  options.quiet = true;
  SimMachine sim(machine, options);
  const win::Handle first = Open(sim, "\\\\.\\scsi0:");   // request 1
  const win::Handle second = Open(sim, "\\\\.\\scsi0:");  // request 2
  EXPECT_FALSE(sim.CloseHandle(first));                   // request 3: the fault
  // Request 4 calls the same function but no longer matches the fault's sequence number.
  EXPECT_TRUE(sim.CloseHandle(second));
  EXPECT_FALSE(sim.CloseHandle(second));  // a misuse
  EXPECT_TRUE(sim.Log().empty());
  EXPECT_EQ(sim.Count("CreateFileA"), 0u);
  // Two opens and three closes, with the faulted and the refused close included.
  EXPECT_EQ(sim.Served(), 5u);
  EXPECT_EQ(sim.Misuses().size(), 1u);
  // The first handle survives its failed close. That close counts as failed but not as a misuse,
  // and the repeated close of the second handle the other way round.
  EXPECT_EQ(sim.OpenHandles(), 1u);
  EXPECT_EQ(sim.FailedHandleCloses(), 1u);
  EXPECT_EQ(sim.FailedKeyCloses(), 0u);
}

TEST(Handles, NtDevicesNeedAnOpenDisposition) {
  // The device exists, so the error can come only from the disposition of 0.
  SimMachine sim(SmallMachine());
  EXPECT_EQ(sim.CreateFileA("\\\\.\\scsi0:", kReadWrite, kShareReadWrite, 0, 0),
            win::kInvalidHandleValue);
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorInvalidParameter));
}

TEST(Handles, ServeSeveralThreadsAtOnce) {
  SimMachine sim(SmallMachine());
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&sim] {
      for (int i = 0; i < kRounds; ++i) {
        const win::Handle handle = Open(sim, "\\\\.\\physicaldrive0");
        SendDirect(sim, handle, {}, Inquiry(36), 36);
        sim.CloseHandle(handle);
      }
    });
  }
  // All threads must have ended before the counts and the log are read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sim.OpenHandles(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
  const auto log = sim.Log();
  // Each round makes three requests, the open, the command and the close: 3 * 4 * 100 = 1200
  // entries.
  ASSERT_EQ(log.size(), std::size_t{3 * kThreads * kRounds});
  // Entry 0 carries number 1, and so on without a gap, so numbering and logging must happen as one
  // step even when threads compete.
  for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].sequence, i + 1);
}

}  // namespace
}  // namespace tlx::sim
