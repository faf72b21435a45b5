// Ports whose inquiry data list units on more than one bus: dual-channel
// adapters, and port drivers that give every disk a bus of its own. Every
// device stays under bus 0, but each one takes only the units of the bus it
// was found on, and each unit is addressed, identified and matched to its
// physical drive by its own path id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_log.h"
#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/tree_probe.h"
#include "support/unit_machines.h"

namespace tlx::test {
namespace {

constexpr std::uint8_t kNoException = 2;

sim::Unit DiskOnBus(std::uint8_t pathId, std::uint8_t target, const std::string& product,
                    const std::string& serial, std::uint8_t asc = 0) {
  sim::Unit unit = PredictingDisk(target, serial, asc, asc != 0 ? 0x10 : 0);
  unit.pathId = pathId;
  unit.inquiry = sim::MakeInquiry(0, "TALVEX", product, "1.00");
  return unit;
}

// A product id as the INQUIRY data carry it: padded with blanks to 16 bytes.
std::string InquiryText(std::string product) {
  product.resize(16, ' ');
  return product;
}

void AddDrive(sim::Machine& m, int number, const sim::Unit& unit, std::int64_t cylinders,
              char letter) {
  sim::PhysicalDrive drive;
  drive.pathId = unit.pathId;
  drive.targetId = unit.targetId;
  drive.lun = unit.lun;
  // 64 heads of 32 sectors of 512 bytes: one MiB per cylinder.
  drive.geometry = sim::Geometry{cylinders, 12, 64, 32, 512};
  m.drives[number] = drive;
  m.volumes[letter].drive = number;
}

class MultiBusTest : public LibraryTest {
 protected:
  // Checks what the port's bus, device, unit and disk records say of the
  // unit that key (0, 0, target, 0) reaches.
  void ExpectReached(std::uint8_t target, const std::string& product, const std::string& serial,
                     std::uint32_t sizeMb, char letter) {
    const Slice lun = QueryLun(0, 0, target, 0);
    ASSERT_EQ(lun.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_UNIT_STATUS_OFFSET), kNoException);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_CONDITION_OFFSET), 2);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), 0);
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH),
              InquiryText(product));
    EXPECT_EQ(lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), serial);
    EXPECT_EQ(lun.U16(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET), 0);
    const Slice disk = QueryDisk(0, 0, target, 0);
    ASSERT_EQ(disk.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(disk.U8(TLXSCAN_DISK_UNIT_STATUS_OFFSET), kNoException);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_SIZE_OFFSET), sizeMb);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), std::uint32_t{1} << (letter - 'A'));
    EXPECT_EQ(QueryDevice(0, 0, target).U8(TLXSCAN_DEVICE_CONDITION_OFFSET), 2)
        << "the device rolls up only the units of its own bus";
  }

  // Every pass-through through the port device reached a unit: none named an
  // address where the port has nothing.
  void ExpectNoSelectionTimeouts() {
    for (const sim::Request& r : Sim().Log()) {
      if (IsPassThrough(r) && r.target == PortDevice(0)) {
        EXPECT_TRUE(r.succeeded) << "pass-through to " << int{r.pathId} << "/" << int{r.targetId}
                                 << "/" << int{r.lun};
      }
    }
    EXPECT_TRUE(Sim().Misuses().empty());
  }
};

// A dual-channel adapter: target 2 on both buses, a failing disk behind the
// healthy one on bus 0, and a CD-ROM and a disk only on bus 1. The drives of
// bus 1 come first, so a match that left out the path id would give the
// bus-0 disk the drive of its twin.
TEST_F(MultiBusTest, TwoChannelsWithTheSameTargetId) {
  const sim::Unit healthy = DiskOnBus(0, 2, "HEALTHY", "SN-A");
  const sim::Unit failing = DiskOnBus(1, 2, "FAILING", "SN-B", 0x5D);
  const sim::Unit lone = DiskOnBus(1, 6, "LONE DISK", "SN-L");
  sim::Unit cdrom = PlainUnit(5, 5, "CD ON BUS 1", true);
  cdrom.pathId = 1;
  cdrom.serialNumberPage = sim::MakeSerialNumberPage("SN-C", 5);
  sim::Port port = ScsiPort({healthy, failing, cdrom, lone});
  port.buses.assign(2, sim::Bus{});
  sim::Machine m;
  m.AddPort(0, std::move(port));
  AddDrive(m, 0, failing, 2000, 'D');
  AddDrive(m, 1, healthy, 1000, 'C');
  AddDrive(m, 2, lone, 3000, 'E');
  Load(std::move(m));

  ExpectReached(2, "HEALTHY", "SN-A", 1000, 'C');
  ExpectReached(6, "LONE DISK", "SN-L", 3000, 'E');
  const Slice cd = QueryLun(0, 0, 5, 0);
  ASSERT_EQ(cd.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(cd.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), 5);
  EXPECT_EQ(cd.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH),
            InquiryText("CD ON BUS 1"));
  EXPECT_EQ(cd.U32(TLXSCAN_LUN_REMOVABLE_OFFSET), 1u);
  EXPECT_EQ(cd.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH), "SN-C");
  EXPECT_EQ(QueryDisk(0, 0, 5, 0).status, TLXSCAN_QUERY_NOT_FOUND);

  // The failing twin has no key of its own; it shows in the bus and
  // controller Conditions.
  EXPECT_EQ(QueryBus(0, 0).U8(TLXSCAN_BUS_CONDITION_OFFSET), 3);
  EXPECT_EQ(QueryController(0).U8(TLXSCAN_CONTROLLER_CONDITION_OFFSET), 3);
  EXPECT_EQ(QueryDevice(0, 1, 2).status, TLXSCAN_QUERY_NOT_FOUND) << "bus 1 is no key";
  EXPECT_EQ(DeviceTargets(0), (std::vector<int>{2, 2, 5, 6}));
  EXPECT_EQ(UnitsInTree(0),
            (std::vector<std::string>{"0/2/0 SN-A 1000 MB C", "1/2/0 SN-B 2000 MB D", "1/5/0 SN-C",
                                      "1/6/0 SN-L 3000 MB E"}));
  // The CD-ROM is reached through the port device at its own address.
  const std::vector<sim::Request> serials = Commands(Sim(), kInquiry, PortDevice(0));
  ASSERT_FALSE(serials.empty());
  for (const sim::Request& r : serials) {
    EXPECT_EQ(r.pathId, 1);
    EXPECT_EQ(r.targetId, 5);
  }
  ExpectNoSelectionTimeouts();
}

// A port driver that gives every disk a bus of its own, all at target 0: the
// key (0, 0, 0, 0) reaches the disk of bus 0, and the others only roll up.
// The disks have no serial numbers, so their volumes are told apart by
// address alone.
TEST_F(MultiBusTest, EveryDiskOnABusOfItsOwn) {
  const sim::Unit disks[] = {DiskOnBus(0, 0, "FIRST", ""), DiskOnBus(1, 0, "SECOND", "", 0x5D),
                             DiskOnBus(2, 0, "THIRD", "")};
  sim::Port port = ScsiPort({disks[0], disks[1], disks[2]});
  port.buses.assign(3, sim::Bus{});
  sim::Machine m;
  m.AddPort(0, std::move(port));
  // The drives are numbered from the last bus down.
  AddDrive(m, 0, disks[2], 3000, 'E');
  AddDrive(m, 1, disks[1], 2000, 'D');
  AddDrive(m, 2, disks[0], 1000, 'C');
  Load(std::move(m));

  ExpectReached(0, "FIRST", "", 1000, 'C');
  EXPECT_EQ(QueryLun(0, 0, 0, 1).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(QueryBus(0, 0).U8(TLXSCAN_BUS_CONDITION_OFFSET), 3);
  EXPECT_EQ(DeviceTargets(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(LunNumbers(0), (std::vector<std::vector<int>>{{0}, {0}, {0}}));
  EXPECT_EQ(UnitsInTree(0),
            (std::vector<std::string>{"0/0/0  1000 MB C", "1/0/0  2000 MB D", "2/0/0  3000 MB E"}));
  ExpectNoSelectionTimeouts();
}

}  // namespace
}  // namespace tlx::test
