// Faults, the clock and its timed changes, window messages, the version
// query and the per-thread last error.
#include <gtest/gtest.h>

#include <thread>

#include "sim_test_util.h"

namespace tlx::sim {
namespace {

using namespace testing;

TEST(Faults, FailTheMatchingRequestOnly) {
  Machine machine = SmallMachine();
  // This fault names no API, target or opcode, only a sequence number, so it picks the third
  // request of the run whatever that request is. Numbering starts at 1: the Open is 1 and the
  // three inquiry-data reads are 2, 3 and 4.
  Fault third;
  third.sequence = 3;
  third.error = win::kErrorIoDevice;
  Fault serial;
  // The conditions set on one fault must hold together. Below, the same INQUIRY through drive 1
  // succeeds, and so does another opcode through drive 0.
  serial.api = "DeviceIoControl";
  serial.target = "\\\\.\\physicaldrive0";
  serial.opcode = 0x12;
  machine.faults = {third, serial};
  SimMachine sim(machine);

  const win::Handle port = Open(sim, "\\\\.\\scsi0:");  // 1
  bool ok = false;
  ReadInquiryData(sim, port, 512, &ok);  // 2
  EXPECT_TRUE(ok);
  ReadInquiryData(sim, port, 512, &ok);  // 3
  EXPECT_FALSE(ok);
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorIoDevice));
  ReadInquiryData(sim, port, 512, &ok);  // 4
  EXPECT_TRUE(ok);
  // GetLastError was called between the requests, yet the log holds four entries, so reading the
  // error takes no sequence number and cannot shift the fault.
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].sequence, 3u);
  EXPECT_FALSE(log[2].succeeded);
  EXPECT_EQ(log[2].error, static_cast<std::uint32_t>(win::kErrorIoDevice));

  // The opcode fault hits INQUIRY through drive 0 and nothing else.
  const win::Handle drive0 = Open(sim, "\\\\.\\physicaldrive0");
  const win::Handle drive1 = Open(sim, "\\\\.\\physicaldrive1");
  EXPECT_FALSE(SendDirect(sim, drive0, {}, Inquiry(36), 36).ok);
  // No error was set on the opcode fault, so 31 is what a fault reports by default.
  EXPECT_EQ(sim.GetLastError(), 31u);
  EXPECT_TRUE(SendDirect(sim, drive0, {}, {0, 0, 0, 0, 0, 0}, 0).ok);
  EXPECT_TRUE(SendDirect(sim, drive1, {}, Inquiry(36), 36).ok);
}

// A fault with `every` hits every n-th request it matches; with `targetId`
// only the requests with a CDB for that target.
TEST(Faults, EveryNthRequestToOneTarget) {
  Machine machine = SmallMachine();
  Fault flaky;
  flaky.api = "DeviceIoControl";
  flaky.targetId = 1;
  // The count runs over matching requests only. Each round of the loop sends three requests but
  // just one for target 1, so the third and sixth of those fail, in rounds 3 and 6, while the
  // target 0 and CDB-less requests never do.
  flaky.every = 3;
  machine.faults = {flaky};
  SimMachine sim(machine);
  const win::Handle port = Open(sim, "\\\\.\\scsi0:");
  std::vector<bool> target1;
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(SendDirect(sim, port, {0, 0, 0}, Inquiry(36), 36).ok) << "target 0";
    target1.push_back(SendDirect(sim, port, {0, 1, 0}, Inquiry(36), 36).ok);
    bool ok = false;
    ReadInquiryData(sim, port, 512, &ok);
    EXPECT_TRUE(ok) << "a request without a CDB";
  }
  EXPECT_EQ(target1, (std::vector<bool>{true, true, false, true, true, false}));
}

TEST(Faults, TruncateTheReply) {
  Machine machine = SmallMachine();
  Fault inquiryData;
  inquiryData.code = win::kIoctlScsiGetInquiryData;
  inquiryData.truncate = true;
  // A truncating fault lets the request succeed and shortens what comes back. The three faults
  // here select by control code, by registry value name and by CDB opcode.
  inquiryData.truncateTo = 30;
  Fault driver;
  driver.api = "RegQueryValueExA";
  driver.target = "Driver";
  driver.truncate = true;
  driver.truncateTo = 3;
  Fault inquiry;
  inquiry.opcode = 0x12;
  inquiry.truncate = true;
  inquiry.truncateTo = 10;
  machine.faults = {inquiryData, driver, inquiry};
  SimMachine sim(machine);

  const win::Handle port = Open(sim, "\\\\.\\scsi0:");
  EXPECT_EQ(ReadInquiryData(sim, port).size(), 30u);

  win::HKey key = 0;
  ASSERT_EQ(sim.RegOpenKeyExA(win::kHkeyLocalMachine, "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0",
                              win::kKeyRead, &key),
            0);
  char text[16] = {};
  // The size goes in as the buffer's capacity and comes back as the number of bytes delivered, so
  // it shows the cut.
  std::uint32_t size = sizeof text;
  ASSERT_EQ(
      sim.RegQueryValueExA(key, "Driver", nullptr, reinterpret_cast<std::uint8_t*>(text), &size),
      0);
  EXPECT_EQ(size, 3u);
  // The buffer started as zeros, which is what ends the string after three characters. With an
  // uninitialized buffer this comparison would read on into garbage.
  EXPECT_EQ(std::string(text), "aic");  // no terminating zero came back
  sim.RegCloseKey(key);

  const PassThroughReply reply = SendDirect(sim, port, {}, Inquiry(36), 36);
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.transferred, 10u);
  // Byte 10 is the first one past the cut. It still holds the zero SendDirect put there, so
  // nothing beyond the reported count was written.
  EXPECT_EQ(reply.data[10], 0);
}

TEST(Clock, TimedChangesApplyOnceInTimeOrder) {
  Machine machine = SmallMachine();
  machine.clock = 100;
  // The value records which changes ran and in what order. In time order it goes 0 + 2 = 2, then 2
  // * 10 = 20, then 20 + 1 = 21. In the order of the list it would be (0 + 1) * 10 + 2 = 12. The
  // changes hold a reference to it, so it must outlive the simulator.
  int applied = 0;
  machine.timeline.push_back(TimedChange{130, "drive 1 goes away", [&](Machine& m) {
                                           ++applied;
                                           m.drives.erase(1);
                                         }});
  machine.timeline.push_back(TimedChange{110, "prediction", [&](Machine& m) {
                                           applied *= 10;
                                           m.ports[0].units[0].logPage2F = MakeLogPage2F(0x5D, 0);
                                         }});
  machine.timeline.push_back(TimedChange{105, "first", [&](Machine&) { applied += 2; }});
  SimMachine sim(machine);
  EXPECT_EQ(sim.Time(), 100);
  // 100 + 29 = 129, one short of the last change, so drive 1 must still open.
  sim.AdvanceClock(29);
  EXPECT_EQ(applied, 20);  // 105, then 110
  EXPECT_EQ(sim.Snapshot().ports[0].units[0].logPage2F->at(8), 0x5D);
  EXPECT_NE(Open(sim, "\\\\.\\physicaldrive1"), win::kInvalidHandleValue);
  // At exactly 130 the change is due: a change applies once the clock reaches its time, not only
  // after passing it.
  sim.AdvanceClock(1);
  EXPECT_EQ(applied, 21);
  EXPECT_EQ(Open(sim, "\\\\.\\physicaldrive1"), win::kInvalidHandleValue);
  // Turning the clock back and then past all three times again must not replay them. A second run
  // of any of them would move the value away from 21.
  sim.SetClock(50);
  sim.SetClock(200);
  EXPECT_EQ(applied, 21);
  EXPECT_EQ(sim.Time(), 200);
  EXPECT_EQ(sim.Clock(), 200);
}

TEST(Messages, RegisteredNamesKeepTheirIdsAndPostsAreKept) {
  SimMachine sim;
  const std::uint32_t first = sim.RegisterWindowMessageA("TLXNFY:  Device info requested");
  // This is the id the default machine gives this message. The machine further down sets messageId
  // to 0 and gets 0 back.
  EXPECT_EQ(first, 0xC1A5u);
  const std::uint32_t other = sim.RegisterWindowMessageA("Another message");
  EXPECT_NE(other, first);
  // Windows hands out registered message ids from 0xC000 upwards, so an id below that could
  // collide with an ordinary window message.
  EXPECT_GE(other, 0xC000u);
  // Asking again after another name was registered must give the first id, since programs find
  // each other's message through the name alone.
  EXPECT_EQ(sim.RegisterWindowMessageA("TLXNFY:  Device info requested"), first);
  EXPECT_TRUE(sim.PostMessageA(win::kHwndBroadcast, first, 4, 0));
  ASSERT_EQ(sim.Posted().size(), 1u);
  EXPECT_EQ(sim.Posted()[0].window, win::kHwndBroadcast);
  EXPECT_EQ(sim.Posted()[0].message, first);
  EXPECT_EQ(sim.Posted()[0].wParam, 4u);
  EXPECT_EQ(sim.Count("PostMessageA"), 1u);

  Machine failing;
  // RegisterWindowMessageA reports failure by returning 0, so an id of 0 makes the registration
  // fail.
  failing.messageId = 0;
  SimMachine refusing(failing);
  EXPECT_EQ(refusing.RegisterWindowMessageA("TLXNFY:  Device info requested"), 0u);
}

TEST(Version, ReportsThePlatformOrFailsUntouched) {
  struct Case {
    std::uint32_t platformId;
    bool fails;
    std::uint32_t size;
    bool ok;
  };
  // The last two cases fail for different reasons: the machine refuses the query, or the caller
  // states a structure size of 100 instead of the 148 bytes of OSVERSIONINFOA.
  const Case cases[] = {
      {2, false, 148, true}, {1, false, 148, true}, {2, true, 148, false}, {2, false, 100, false}};
  for (const Case& c : cases) {
    Machine machine;
    machine.platformId = c.platformId;
    machine.versionQueryFails = c.fails;
    SimMachine sim(machine);
    win::OsVersionInfoA info{};
    info.dwOSVersionInfoSize = c.size;
    // A marker that is none of the platform ids, so a failing call that wrote to the structure
    // anyway would show.
    info.dwPlatformId = 0xAAAA;
    EXPECT_EQ(sim.GetVersionExA(&info), c.ok);
    EXPECT_EQ(info.dwPlatformId, c.ok ? c.platformId : 0xAAAAu);
  }
}

TEST(LastError, IsKeptPerThread) {
  SimMachine sim;
  // The default machine has no such port, so this open fails and leaves "file not found" on the
  // main thread.
  Open(sim, "\\\\.\\scsi0:");
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorFileNotFound));
  // Starts at a value that differs from the expected error, so the check cannot pass unless the
  // thread stored its result.
  std::uint32_t seen = 1;
  std::thread other([&] {
    sim.CloseHandle(0x4321);
    seen = sim.GetLastError();
  });
  // Joining first makes the read of `seen` below well defined and guarantees that the other
  // thread's failure happened before the main thread's error is checked again.
  other.join();
  EXPECT_EQ(seen, static_cast<std::uint32_t>(win::kErrorInvalidHandle));
  EXPECT_EQ(sim.GetLastError(), static_cast<std::uint32_t>(win::kErrorFileNotFound));
}

}  // namespace
}  // namespace tlx::sim
