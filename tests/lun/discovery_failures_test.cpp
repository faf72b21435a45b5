// A unit's discovery when a request on its way fails: the adapter's
// capabilities, the open of the unit's own device, and the drive-address
// probes of the physical-drive search.
#include <gtest/gtest.h>

#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

constexpr std::uint32_t kGetCapabilities = 0x41010;
constexpr std::uint32_t kPassThrough = 0x4D004;

class DiscoveryFailuresTest : public LibraryTest {};

// Without the adapter's alignment the unit is still read in full: serial
// number, failure-prediction support and the log page.
TEST_F(DiscoveryFailuresTest, CapabilitiesThatCannotBeReadLeaveTheRestOfTheUnit) {
  struct Case {
    const char* name;
    sim::Fault fault;
  };
  sim::Fault cut = FailRequests("DeviceIoControl", DriveName(0), kGetCapabilities);
  cut.truncate = true;
  cut.truncateTo = 16;  // ends before AlignmentMask
  const Case cases[] = {
      {"the request fails", FailRequests("DeviceIoControl", DriveName(0), kGetCapabilities)},
      {"the reply ends before the mask", cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN-0", 0x5D, 0x10)}));
    m.faults.push_back(c.fault);
    sim::SimMachine& machine = Load(m);
    const Slice s = QueryLun(0, 0, 0, 0);
    ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(s.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), "SN-0");
    EXPECT_EQ(s.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 1u);
    EXPECT_EQ(s.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 8);
    EXPECT_EQ(s.U16(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET), 0x5D10);
    std::size_t asked = 0;
    for (const sim::Request& r : machine.Log()) {
      if (r.api == "DeviceIoControl" && r.code == kGetCapabilities) {
        ++asked;
        EXPECT_EQ(r.target, DriveName(0));
      }
    }
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(machine.OpenHandles(), 0u);
  }
}

// The physical drive is found, but opening it for the unit fails: the unit
// keeps its INQUIRY identity and is sent nothing, and its disk, which opens
// the drive for itself, is still measured.
TEST_F(DiscoveryFailuresTest, UnitWhoseDeviceDoesNotOpen) {
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN-0", 0x5D, 0x10)}));
  // The drive search's probe opens the drive first; the unit's own open is next.
  std::size_t opens = 0;
  for (const sim::Request& r : BuildLog(m)) {
    if (r.api == "CreateFileA" && r.target == DriveName(0) && ++opens == 2) {
      sim::Fault fault = FailRequests("CreateFileA", DriveName(0));
      fault.sequence = r.sequence;
      m.faults.push_back(fault);
    }
  }
  ASSERT_EQ(m.faults.size(), 1u);
  sim::SimMachine& machine = Load(m);

  const Slice s = QueryLun(0, 0, 0, 0);
  ASSERT_EQ(s.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(s.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH),
            "DISK 0          ");
  EXPECT_EQ(s.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), "");
  EXPECT_EQ(s.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 0u);
  EXPECT_EQ(s.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 1);
  EXPECT_EQ(s.U8(TLXSCAN_LUN_CONDITION_OFFSET), 1);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_SIZE_OFFSET), 1000u);
  machine.AdvanceClock(60);
  EXPECT_EQ(QueryLun(0, 0, 0, 0).U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), 1);
  EXPECT_EQ(CountCommands(machine, kModeSense6), 0u);
  EXPECT_EQ(CountCommands(machine, kLogSense), 0u);
  for (const sim::Request& r : machine.Log()) {
    EXPECT_FALSE(r.api == "DeviceIoControl" && r.code == kGetCapabilities);
  }
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

// The first unit's read of the port's inquiry data fails. A build keeps only
// replies that came back: the next unit on the port reads them again and gets
// its identity and its disk.
TEST_F(DiscoveryFailuresTest, AFailedPortInquiryDataRequestIsNotKept) {
  sim::Machine m;
  AddPortWithDrives(m, 0, ScsiPort({PredictingDisk(0, "SN-0"), PredictingDisk(1, "SN-1")}));
  // The units read the port's inquiry data through a read-only open; the bus
  // and device scans open the port for reading and writing.
  bool readOnlyOpen = false;
  for (const sim::Request& r : BuildLog(m)) {
    if (r.target != PortDevice(0)) continue;
    if (r.api == "CreateFileA") readOnlyOpen = r.code == 0x80000000u;
    if (readOnlyOpen && r.api == "DeviceIoControl" && r.code == 0x4100Cu) {
      sim::Fault fault = FailRequests("DeviceIoControl", PortDevice(0), 0x4100C);
      fault.sequence = r.sequence;
      m.faults.push_back(fault);
      break;
    }
  }
  ASSERT_EQ(m.faults.size(), 1u);
  Load(m);

  EXPECT_EQ(QueryLun(0, 0, 0, 0).Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH),
            "")
      << "the failed read was the first unit's";
  const Slice next = QueryLun(0, 0, 1, 0);
  ASSERT_EQ(next.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(next.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH),
            "DISK 1          ");
  EXPECT_EQ(next.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), "SN-1");
  EXPECT_EQ(QueryDisk(0, 0, 1, 0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).status, TLXSCAN_QUERY_OK);
}

// Drive 0 carries the disk at target 5, drive 1 the one at target 0, and
// the address probe of drive 0 fails. The search goes on to drive 1; a
// failure whose last error reads 0 must not count as an answer (the address
// left over from before the probe would match target 0).
TEST_F(DiscoveryFailuresTest, DriveSearchGoesOnPastADriveWhoseProbeFails) {
  struct Case {
    const char* name;
    bool errorLost;
  };
  for (const Case& c : {Case{"error 1117", false}, Case{"last error 0", true}}) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    m.AddPort(0, ScsiPort({PredictingDisk(0, "SN-0"), PredictingDisk(5, "SN-5")}));
    m.drives[0].targetId = 5;
    m.drives[0].geometry = sim::Geometry{500, 12, 64, 32, 512};
    m.drives[1].targetId = 0;
    m.drives[1].geometry = sim::Geometry{1000, 12, 64, 32, 512};
    sim::Fault fault = FailRequests("DeviceIoControl", DriveName(0), kPassThrough);
    fault.opcode = kTestUnitReady;
    fault.error = 1117;
    fault.errorLost = c.errorLost;
    m.faults.push_back(fault);
    sim::SimMachine& machine = Load(m);

    const Slice unit = QueryLun(0, 0, 0, 0);
    ASSERT_EQ(unit.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(unit.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), "SN-0");
    EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_SIZE_OFFSET), 1000u);
    // The disk at target 5 is behind the drive that does not answer.
    const Slice other = QueryLun(0, 0, 5, 0);
    EXPECT_EQ(other.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), "");
    EXPECT_EQ(QueryDisk(0, 0, 5, 0).status, TLXSCAN_QUERY_NOT_FOUND);
    EXPECT_GE(CountCommands(machine, kTestUnitReady, DriveName(1)), 1u);
    EXPECT_EQ(machine.OpenHandles(), 0u);
  }
}

}  // namespace
}  // namespace tlx::test
