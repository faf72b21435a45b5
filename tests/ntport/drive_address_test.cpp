// From a drive handle to its port (by comparing inquiry data, else by the
// drive's own address) and to its path id, target and LUN (from a TEST UNIT
// READY the class driver addresses).
#include "ntport/drive_address.h"

#include <gtest/gtest.h>

#include "ntport/drive_helpers.h"
#include "ntport/open_modes.h"
#include "sim_machine.h"
#include "support/command_log.h"
#include "support/unit_machines.h"

namespace tlx::test {
namespace {

// Each test describes a machine, hands it to Start and reaches a drive through Open. Tests that
// loop over cases close the drive themselves and set handle_ back to invalid, because the next
// Start replaces the machine the handle belongs to and TearDown would otherwise close it a second
// time.
class DriveAddress : public ::testing::Test {
 protected:
  void Start(sim::Machine m) {
    // The old installation was built on the old machine, so it has to go before the next line
    // destroys that machine, and before a new one is installed.
    installed_.reset();
    machine_ = std::make_unique<sim::SimMachine>(std::move(m));
    installed_ = std::make_unique<sim::ScopedMachine>(*machine_);
  }
  void TearDown() override {
    // The test's own handle is closed first, so a count above 0 below means a handle that a helper
    // or an earlier Open left behind.
    if (handle_ != win::kInvalidHandleValue) CloseDevice(handle_);
    if (machine_) {
      EXPECT_EQ(machine_->OpenHandles(), 0u);
      EXPECT_TRUE(machine_->Misuses().empty());
    }
    installed_.reset();
  }
  // Remembers just the latest handle: opening again without closing first loses the earlier one.
  win::Handle Open(const std::string& name) { return handle_ = OpenForReadWrite(name); }

  std::unique_ptr<sim::SimMachine> machine_;
  // Declared after machine_ so that it is destroyed before the machine it refers to.
  std::unique_ptr<sim::ScopedMachine> installed_;
  win::Handle handle_ = win::kInvalidHandleValue;
};

// The drive sits on port 1, but port 0 returns the same inquiry data and is compared first, so the
// answer is 0.
TEST_F(DriveAddress, IdenticalAdaptersGiveTheLowerPort) {
  sim::Machine m;
  m.AddPort(0, PortWith({0, 2}));
  m.AddPort(1, PortWith({0, 2}));
  m.drives[0] = DriveAt(1, 2);
  Start(m);
  // Starts at a value other than the expected 0, so an output that was never written is noticed.
  std::uint8_t port = 0x55;
  ASSERT_TRUE(FindPortOfDrive(Open("\\\\.\\physicaldrive0"), &port, nullptr));
  EXPECT_EQ(port, 0);
  EXPECT_EQ(machine_->Count("CreateFileA", PortDevice(1)), 0u) << "the search ends at the match";
}

TEST_F(DriveAddress, IdeFlagComesFromThePortsRegistryEntries) {
  struct Case {
    const char* name;
    std::string driver;
    std::optional<std::uint32_t> ioAddress;
    std::uint32_t ideFlag;
  };
  const Case cases[] = {
      {"secondary channel address", "pciide", 0x170, 1},
      {"atapi driver", "atapi", std::nullopt, 1},
      {"ultra66 driver in capitals", "ULTRA66", 0x9000, 1},
      {"SCSI adapter", "aic78xx", 0x6000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    // The ports list different targets, so their inquiry data differ and the search goes past port
    // 0 to the port whose driver and address the case sets.
    m.AddPort(0, PortWith({1}));
    m.AddPort(1, PortWith({0}, 0, c.driver, c.ioAddress));
    m.drives[0] = DriveAt(1, 0);
    Start(m);
    std::uint8_t port = 0;
    std::uint32_t ide = 0x55;
    ASSERT_TRUE(FindPortOfDrive(Open("\\\\.\\physicaldrive0"), &port, &ide));
    EXPECT_EQ(port, 1);
    EXPECT_EQ(ide, c.ideFlag);
    // If an assertion leaves the loop before this point, handle_ is still set and TearDown does
    // the closing.
    CloseDevice(handle_);
    handle_ = win::kInvalidHandleValue;
  }
}

TEST_F(DriveAddress, AddressOfADrive) {
  sim::Machine m;
  m.AddPort(0, PortWith({0}));
  m.AddPort(1, PortWith({3, 5}));
  m.ports[1].buses.resize(3);
  // Two units share target 5 and LUN 1 and differ only in their bus, 0 here and 2 below, so a
  // wrong path id cannot hide behind a correct target and LUN.
  m.ports[1].units.push_back(MakeUnit(5, 1));
  m.ports[1].units.push_back(MakeUnit(5, 1, 2));
  struct Case {
    const char* name;
    std::uint8_t pathId, targetId, lun;
  };
  const Case cases[] = {{"bus 0", 0, 5, 1}, {"bus 2", 2, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.drives[0] = DriveAt(1, c.targetId, c.lun);
    m.drives[0].pathId = c.pathId;
    Start(m);
    std::uint8_t port = 0, path = 0x55, target = 0, lun = 0;
    EXPECT_EQ(GetDriveScsiAddress(Open("\\\\.\\physicaldrive0"), &port, &path, &target, &lun), 0u);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(path, c.pathId);
    EXPECT_EQ(target, c.targetId);
    EXPECT_EQ(lun, c.lun);
    const std::vector<sim::Request> probes = Commands(*machine_, kTestUnitReady);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].code, 0x4D004u) << "SCSI_PASS_THROUGH, not the direct form";
    // The request goes out with zeros and the expected results are 5 and 1 for target and LUN, so
    // the address must be taken from what comes back, not from what was sent.
    EXPECT_EQ(probes[0].pathId, 0) << "sent to address 0, 0, 0";
    EXPECT_EQ(probes[0].targetId, 0);
    EXPECT_EQ(probes[0].inSize, sizeof(win::ScsiPassThrough));
    EXPECT_EQ(probes[0].outSize, sizeof(win::PassThroughRequest));
    CloseDevice(handle_);
    handle_ = win::kInvalidHandleValue;
  }
}

// When the inquiry data find no port, the class driver is asked for its
// unit's address: a drive whose driver does not pass the inquiry-data request
// on, and a drive on a port after the gap, whose data no port examined
// returns. Nothing else is sent through the drive then. When that request
// fails too, or its reply is short, the drive has no address.
TEST_F(DriveAddress, WithoutAPortByInquiryDataTheDriveTellsItsOwnAddress) {
  struct Case {
    const char* name;
    std::uint8_t port;
    bool passesPortRequests;
    std::optional<sim::Fault> addressFault;
    std::uint32_t result;
  };
  sim::Fault refused = FailRequests("DeviceIoControl", DriveName(0), 0x41018);
  refused.error = 1;
  sim::Fault shortReply = refused;
  shortReply.truncate = true;
  // A SCSI_ADDRESS has 8 bytes and ends with the LUN, so 7 bytes cut off just that field; even so,
  // no part of the reply is used.
  shortReply.truncateTo = 7;
  const Case cases[] = {
      {"inquiry data refused", 1, false, std::nullopt, 0},
      {"port after the gap", 3, true, std::nullopt, 0},
      {"both refused", 1, false, refused, 1},
      {"short address reply", 1, false, shortReply, 1},
      {"after the gap, address refused", 3, true, refused, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    m.AddPort(0, PortWith({0}));
    m.AddPort(1, PortWith({1}, 0, "UniATA", 0));
    m.AddPort(3, PortWith({2}));  // after the gap at port 2
    // The port already has, or may have, units on bus 0; this one is on bus 1, matching the
    // drive's path id below, so a reported path of 1 can only come from the drive's address.
    m.ports[c.port].units.push_back(MakeUnit(2, 0, 1));
    m.drives[0] = DriveAt(c.port, 2);
    m.drives[0].pathId = 1;
    m.drives[0].passesPortRequests = c.passesPortRequests;
    if (c.addressFault) m.faults.push_back(*c.addressFault);
    Start(m);
    std::uint8_t port = 0, path = 0, target = 0, lun = 0;
    EXPECT_EQ(GetDriveScsiAddress(Open(DriveName(0)), &port, &path, &target, &lun), c.result);
    if (c.result == 0) {
      EXPECT_EQ(port, c.port);
      EXPECT_EQ(path, 1);
      EXPECT_EQ(target, 2);
    } else {
      // With no port found, all four outputs are overwritten with 0xFF. This differs from a failed
      // TEST UNIT READY, which comes after the port is known and leaves path, target and LUN
      // untouched.
      EXPECT_EQ(port, 0xFF);
      EXPECT_EQ(path, 0xFF);
      EXPECT_EQ(target, 0xFF);
    }
    EXPECT_EQ(lun, c.result == 0 ? 0 : 0xFF);
    EXPECT_EQ(machine_->Count("CreateFileA", PortDevice(3)), 0u);
    EXPECT_EQ(CountCommands(*machine_, kTestUnitReady), 0u);
    // Exactly one request in every case: neither a refusal nor a short reply is retried.
    EXPECT_EQ(CountControl(*machine_, DriveName(0), 0x41018), 1u);
    CloseDevice(handle_);
    handle_ = win::kInvalidHandleValue;
  }
}

TEST_F(DriveAddress, ADriveFoundByInquiryDataIsNotAskedForItsAddress) {
  sim::Machine m;
  // Both ports have a unit at target 0; the one at target 4 makes their data differ, so comparison
  // alone settles on port 1.
  m.AddPort(0, PortWith({0}));
  m.AddPort(1, PortWith({0, 4}));
  m.drives[0] = DriveAt(1, 4);
  Start(m);
  std::uint8_t port = 0, path = 0, target = 0, lun = 0;
  EXPECT_EQ(GetDriveScsiAddress(Open(DriveName(0)), &port, &path, &target, &lun), 0u);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(target, 4);
  EXPECT_EQ(CountControl(*machine_, DriveName(0), 0x41018), 0u);
}

// The port the drive names gives the IDE flag, from its registry entries:
// UniATA's secondary channel has the address 0.
TEST_F(DriveAddress, IdeFlagOfAPortFoundByTheDrivesOwnAddress) {
  sim::Machine m;
  m.AddPort(0, PortWith({0}, 0, "UniATA", 0x1F0));
  m.AddPort(1, PortWith({1}, 0, "UniATA", 0));
  // Lists the same target as port 1, so inquiry data could not lead to this port; only the second
  // drive's own address can give 2.
  m.AddPort(2, PortWith({1}));
  for (int number = 0; number < 2; ++number) {
    m.drives[number] = DriveAt(static_cast<std::uint8_t>(number + 1), 1);
    m.drives[number].passesPortRequests = false;
  }
  Start(m);
  for (int number = 0; number < 2; ++number) {
    SCOPED_TRACE(number);
    std::uint8_t port = 0;
    std::uint32_t ide = 0x55;
    ASSERT_TRUE(FindPortOfDrive(Open(DriveName(number)), &port, &ide));
    EXPECT_EQ(port, number + 1);
    // Drive 0 names port 1, a UniATA port, and gets 1; drive 1 names port 2, which has the default
    // SCSI driver, and gets 0.
    EXPECT_EQ(ide, number == 0 ? 1u : 0u);
    CloseDevice(handle_);
    handle_ = win::kInvalidHandleValue;
  }
}

TEST_F(DriveAddress, FailedProbeReportsAnErrorAndKeepsTheAddress) {
  struct Case {
    const char* name;
    bool errorLost;
    std::uint32_t expected;
  };
  // A failure whose last error reads 0 must not read as success.
  const Case cases[] = {{"error 1117", false, 1117}, {"last error 0", true, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    m.AddPort(0, PortWith({4}));
    m.drives[0] = DriveAt(0, 4);
    sim::Fault fault;
    fault.api = "DeviceIoControl";
    // Limits the fault to the pass-through request, so the inquiry data still get through and the
    // port is found before the failure.
    fault.code = 0x4D004;
    fault.error = 1117;
    fault.errorLost = c.errorLost;
    m.faults.push_back(fault);
    Start(m);
    // Four different start values show which outputs were written: port becomes 0 from the search,
    // and the other three keep theirs because the probe gave no address.
    std::uint8_t port = 0x55, path = 0x44, target = 0x66, lun = 0x77;
    EXPECT_EQ(GetDriveScsiAddress(Open("\\\\.\\physicaldrive0"), &port, &path, &target, &lun),
              c.expected);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(path, 0x44);
    EXPECT_EQ(target, 0x66);
    EXPECT_EQ(lun, 0x77);
    CloseDevice(handle_);
    handle_ = win::kInvalidHandleValue;
  }
}

}  // namespace
}  // namespace tlx::test
