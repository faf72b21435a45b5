// A tree build asks the drivers once for each fact its searches need: every
// physical drive's address, every port's inquiry data, every volume's port
// and serial number. A rebuild asks again, and a request that failed is
// asked again by the next search that needs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

constexpr std::uint32_t kGetInquiryData = 0x4100C;

class BuildFactsTest : public LibraryTest {};

std::size_t Requests(const sim::SimMachine& machine, const std::string& device,
                     std::uint32_t code) {
  std::size_t count = 0;
  for (const sim::Request& r : machine.Log()) {
    if (r.api == "DeviceIoControl" && r.code == code && EqualNoCase(r.target, device)) ++count;
  }
  return count;
}

// Two ports with two disks each (drives 0 to 3; the units' target ids differ,
// so the ports' inquiry data do) and a volume on the first disk of each port.
sim::Machine TwoPortsOfDisks() {
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN-00"), PredictingDisk(1, "SN-01")}));
  AddPortWithDrives(m, 1, ScsiPort({PredictingDisk(2, "SN-10"), PredictingDisk(3, "SN-11")}));
  m.volumes['C'] = sim::Volume{0};
  m.volumes['D'] = sim::Volume{2};
  return m;
}

TEST_F(BuildFactsTest, EachDriveAndVolumeIsAskedOncePerBuild) {
  sim::SimMachine& machine = Load(TwoPortsOfDisks());
  const auto expectOnce = [&](std::size_t times) {
    for (int drive = 0; drive < 4; ++drive) {
      SCOPED_TRACE(drive);
      // Each drive's address: its inquiry data and one TEST UNIT READY, for
      // the searches of all four units and all four disk nodes.
      EXPECT_EQ(CountCommands(machine, kTestUnitReady, DriveName(drive)), times);
      EXPECT_EQ(Requests(machine, DriveName(drive), kGetInquiryData), times);
    }
    // Each volume's port once, and its serial number once although both
    // disks of its port compare it.
    for (const char letter : {'C', 'D'}) {
      EXPECT_EQ(Requests(machine, VolumeDevice(letter), kGetInquiryData), times) << letter;
      EXPECT_EQ(CountCommands(machine, kInquiry, VolumeDevice(letter)), times) << letter;
    }
  };
  const Slice first = QueryDisk(1, 0, 2, 0);
  ASSERT_EQ(first.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(first.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), 1u << ('D' - 'A'));
  expectOnce(1);

  // A rebuild forgets what the last build learned.
  CleanUpScsi();
  const Slice again = QueryDisk(1, 0, 2, 0);
  EXPECT_EQ(again.record, first.record);
  expectOnce(2);
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

// Whether a volume's port is an IDE channel is read from the port's registry
// entries once per build, however many volumes lie on the port.
TEST_F(BuildFactsTest, APortsIdeFlagIsReadOncePerBuild) {
  const auto deviceMapOpens = [](bool secondVolume) {
    sim::Machine m;
    AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN-00"), PredictingDisk(1, "SN-01")}));
    m.volumes['C'] = sim::Volume{0};
    if (secondVolume) m.volumes['E'] = sim::Volume{1};
    SimulatedLibrary library(std::move(m));
    EXPECT_EQ(QueryController(0).status, TLXSCAN_QUERY_OK);
    return library.machine().Count("RegOpenKeyExA", "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0");
  };
  const std::size_t oneVolume = deviceMapOpens(false);
  ASSERT_GT(oneVolume, 0u);
  EXPECT_EQ(deviceMapOpens(true), oneVolume);
}

// The sequence number of the first TEST UNIT READY through physical drive 0
// in the build of `m`.
std::optional<std::uint64_t> FirstAddressRequest(const sim::Machine& m) {
  SimulatedLibrary library{sim::Machine(m)};
  QueryController(0);
  for (const sim::Request& r : Commands(library.machine(), kTestUnitReady, DriveName(0))) {
    return r.sequence;
  }
  return std::nullopt;
}

TEST_F(BuildFactsTest, AnAddressRequestThatFailedIsAskedAgain) {
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN-A")}));
  const std::optional<std::uint64_t> sequence = FirstAddressRequest(m);
  ASSERT_TRUE(sequence);
  sim::Fault fault;
  fault.sequence = *sequence;
  m.faults.push_back(fault);
  sim::SimMachine& machine = Load(m);

  // The unit's own search found no drive, so the unit was never opened; the
  // disk node's search asked drive 0 again and found it.
  const Slice unit = QueryLun(0, 0, 0, 0);
  ASSERT_EQ(unit.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(unit.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), "");
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(CountCommands(machine, kTestUnitReady, DriveName(0)), 2u);
}

}  // namespace
}  // namespace tlx::test
