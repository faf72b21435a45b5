// What ReactOS's storage stack answers, held without a virtual machine: the
// captures of two QEMU machines replayed through the exports, and the same
// stack in the machine format's short forms (uniata.json), with the ways it
// differs from Windows' drivers taken one at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "machine_file.h"
#include "support/command_log.h"
#include "support/records.h"
#include "support/sim_library.h"
#include "support/unit_machines.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

constexpr std::uint32_t kGetInquiryData = 0x4100C;
constexpr std::uint32_t kGetAddress = 0x41018;
constexpr std::uint8_t kIde = TLXSCAN_SELECTOR_IDE;
constexpr std::uint8_t kScsi = TLXSCAN_SELECTOR_SCSI;
constexpr std::uint8_t kAll = TLXSCAN_SELECTOR_ALL;

std::filesystem::path Source(const std::string& relative) {
  return std::filesystem::path(TLXSCAN_SOURCE_DIR) / relative;
}

sim::Machine LoadMachine(const std::string& relative) {
  sim::MachineFileResult loaded = sim::LoadMachineFile(Source(relative).string());
  EXPECT_TRUE(loaded) << loaded.error.ToString();
  return loaded ? *loaded.machine : sim::Machine{};
}

std::string Vendor(const Slice& lun) {
  return lun.Text(TLXSCAN_LUN_VENDOR_ID_OFFSET, TLXSCAN_LUN_VENDOR_ID_WIDTH);
}
std::string Product(const Slice& lun) {
  return lun.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH);
}
std::string Serial(const Slice& lun) {
  return lun.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH);
}

// The tool's listing shows the INQUIRY texts without their blank padding.
std::string Unpadded(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class ReactOsTest : public LibraryTest {};

// The captures of tests/reactos/run.sh's two machines replay as the machines
// listed themselves: every unit with its identity, size and drive letters,
// both UniATA channels IDE channels at their keys.
TEST_F(ReactOsTest, CapturesReplayAsTheMachinesListedThemselves) {
  for (const char* file :
       {"tests/reactos/captures/machine1.json", "tests/reactos/captures/machine2.json"}) {
    SCOPED_TRACE(file);
    std::ifstream in(Source(file));
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json listing = nlohmann::json::parse(text.str()).at("capture");
    Load(LoadMachine(file));
    std::size_t units = 0;
    for (const nlohmann::json& controller : listing.at("controllers")) {
      const std::uint8_t key = controller.at("key").get<std::uint8_t>();
      EXPECT_EQ(controller.at("ide_key"), key) << "the channels are IDE channels in port order";
      EXPECT_TRUE(controller.at("scsi_key").is_null());
      const Slice channel = QueryController(key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, kIde);
      ASSERT_EQ(channel.status, TLXSCAN_QUERY_OK);
      EXPECT_EQ(channel.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), key == 0 ? 0x1F0u : 0u);
      for (const nlohmann::json& device : controller.at("buses").at(0).at("devices")) {
        const std::uint8_t target = device.at("target_id").get<std::uint8_t>();
        for (const nlohmann::json& unit : device.at("luns")) {
          const std::uint8_t lun = unit.at("lun").get<std::uint8_t>();
          const Slice record = QueryLun(key, 0, target, lun, 0, TLXSCAN_LUN_RECORD_SIZE, kAll);
          ASSERT_EQ(record.status, TLXSCAN_QUERY_OK);
          EXPECT_EQ(record.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), unit.at("device_type"));
          EXPECT_EQ(Unpadded(Vendor(record)), unit.at("vendor_id"));
          EXPECT_EQ(Unpadded(Product(record)), unit.at("product_id"));
          EXPECT_EQ(Serial(record), "") << "the stack gives no serial number";
          const Slice disk = QueryDisk(key, 0, target, lun, 0, TLXSCAN_DISK_RECORD_SIZE, kAll);
          if (unit.at("disk").is_null()) {
            EXPECT_EQ(disk.status, TLXSCAN_QUERY_NOT_FOUND);
          } else {
            ASSERT_EQ(disk.status, TLXSCAN_QUERY_OK);
            EXPECT_GT(disk.U32(TLXSCAN_DISK_SIZE_OFFSET), 0u);
            EXPECT_EQ(disk.U32(TLXSCAN_DISK_SIZE_OFFSET), unit.at("disk").at("size_mib"));
            EXPECT_EQ(disk.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET),
                      unit.at("disk").at("drive_letter_mask"));
          }
          ++units;
        }
      }
    }
    EXPECT_EQ(units, 4u);
  }
}

// The short forms of the same stack: the disks are found through their own
// address, since the class driver refuses the inquiry data; the secondary
// channel, whose IOAddress is 0, is the IDE channel of key 1.
TEST_F(ReactOsTest, UniAtaChannelsAndDisksThatTellTheirOwnAddress) {
  sim::SimMachine& machine = Load(LoadMachine("tests/reactos/uniata.json"));
  EXPECT_EQ(QueryController(0, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, kScsi).status,
            TLXSCAN_QUERY_NOT_FOUND);
  for (std::uint8_t key : {0, 1}) {
    SCOPED_TRACE(int{key});
    const Slice channel = QueryController(key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, kIde);
    ASSERT_EQ(channel.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(
        channel.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH),
        "UniATA");
    EXPECT_EQ(channel.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), key == 0 ? 0x1F0u : 0u);
  }
  EXPECT_EQ(QueryController(2, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, kIde).status,
            TLXSCAN_QUERY_NOT_FOUND);

  struct Expected {
    std::uint8_t channel, target;
    std::uint8_t type;
    const char* vendor;
    const char* product;
    std::uint32_t sizeMb;
    std::uint32_t letters;
  };
  const Expected units[] = {
      {0, 0, 0, "", "PAYLOAD-DISK", 119, 1u << ('C' - 'A')},
      {0, 1, 0, "", "TESTDISK-A", 255, 0},
      {1, 0, 5, "QEMU    ", "QEMU DVD-ROM    ", 0, 0},
      {1, 1, 0, "", "TESTDISK-B", 299, (1u << ('D' - 'A')) | (1u << ('E' - 'A'))},
  };
  for (const Expected& e : units) {
    SCOPED_TRACE(e.product);
    const Slice lun = QueryLun(e.channel, 0, e.target, 0, 0, TLXSCAN_LUN_RECORD_SIZE, kIde);
    ASSERT_EQ(lun.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), e.type);
    // NUL padding ends the text, as a blank-padded one keeps its blanks.
    EXPECT_EQ(Vendor(lun), e.vendor);
    EXPECT_EQ(Product(lun), e.product);
    EXPECT_EQ(lun.U8(TLXSCAN_LUN_CONDITION_OFFSET), 1);
    const Slice disk = QueryDisk(e.channel, 0, e.target, 0, 0, TLXSCAN_DISK_RECORD_SIZE, kIde);
    if (e.type != 0) {
      EXPECT_EQ(disk.status, TLXSCAN_QUERY_NOT_FOUND);
      continue;
    }
    ASSERT_EQ(disk.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_SIZE_OFFSET), e.sizeMb);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), e.letters);
  }

  // The own address is asked exactly where the inquiry data were refused, and
  // it stands for the TEST UNIT READY that would otherwise ask the address.
  // Units on IDE channels are sent nothing.
  for (const sim::Request& r : machine.Log()) {
    if (r.api != "DeviceIoControl") continue;
    EXPECT_FALSE(IsPassThrough(r)) << r.target;
    if (r.code == kGetInquiryData && !r.succeeded) {
      EXPECT_EQ(CountControl(machine, r.target, kGetAddress),
                CountControl(machine, r.target, kGetInquiryData))
          << r.target;
    }
  }
  EXPECT_GT(CountControl(machine, DriveName(2), kGetAddress), 0u);
  EXPECT_GT(CountControl(machine, VolumeDevice('X'), kGetAddress), 0u);
  EXPECT_EQ(CountControl(machine, PortDevice(0), kGetAddress), 0u);
  EXPECT_TRUE(machine.Misuses().empty());
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

// UniATA lists an unclaimed Management Port unit on bus 1 of every port. On a
// channel whose bus 0 has a unit at target 0 the key reaches that unit; on an
// empty channel the key reaches the pseudo-unit, which is listed as what it
// says it is, with its blanks, without a disk, and is sent nothing.
TEST_F(ReactOsTest, TheManagementPortUnit) {
  sim::Machine m = LoadMachine("tests/reactos/uniata.json");
  sim::Machine empty = m;
  auto& secondary = empty.ports[1].units;
  secondary.erase(secondary.begin(), secondary.begin() + 2);
  empty.drives.erase(2);
  empty.volumes.erase('D');
  empty.volumes.erase('E');
  empty.volumes.erase('X');

  Load(m);
  EXPECT_EQ(Product(QueryLun(0, 0, 0, 0, 0, TLXSCAN_LUN_RECORD_SIZE, kIde)), "PAYLOAD-DISK");

  sim::SimMachine& machine = Load(empty);
  const Slice lun = QueryLun(1, 0, 0, 0, 0, TLXSCAN_LUN_RECORD_SIZE, kIde);
  ASSERT_EQ(lun.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_DEVICE_TYPE_OFFSET), 9);
  EXPECT_EQ(Vendor(lun), "UNIATA  ");
  EXPECT_EQ(Product(lun), "Management Port ");
  EXPECT_EQ(lun.U8(TLXSCAN_LUN_CONDITION_OFFSET), 1);
  EXPECT_EQ(lun.U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 0u);
  EXPECT_EQ(QueryDisk(1, 0, 0, 0, 0, TLXSCAN_DISK_RECORD_SIZE, kIde).status,
            TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(QueryController(1, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, kIde)
                .U8(TLXSCAN_CONTROLLER_CONDITION_OFFSET),
            1);
  for (const sim::Request& r : machine.Log()) EXPECT_FALSE(IsPassThrough(r)) << r.target;
}

// A unit whose driver fails MODE SENSE, LOG SENSE or the serial-number
// INQUIRY with an I/O error, nothing returned, answers every query as the
// same unit that rejects the command with CHECK CONDITION does: on a SCSI
// adapter of Windows NT and through ASPI for Win32, at the build and when a
// poll fails later.
TEST_F(ReactOsTest, IoErrorsAnswerAsCheckConditionDoes) {
  const std::string nt = R"({"ports": [{"driver": "aic78xx", "ioAddress": "0xE800", "units": [
      {"targetId": 2, "type": "disk", "vendor": "OSMANTA", "product": "OS-9100W",
       "serial": "3HK0419Q", "failurePrediction": true, "FAILING": ["OPCODE"]}]}],
    "drives": [{"targetId": 2, "geometry": {"cylinders": 100, "tracksPerCylinder": 64,
                "sectorsPerTrack": 32}}],
    "volumes": {"C": 0}})";
  const std::string aspi = R"({"platformId": 1, "aspi": {"completion": "immediate", "adapters": [
      {"identifier": "aic78xx", "targets": [{"targetId": 2, "type": "disk", "vendor": "OSMANTA",
       "product": "OS-9100W", "serial": "3HK0419Q", "failurePrediction": true,
       "readCapacity": {"lastBlock": 99999}, "FAILING": ["OPCODE"]}]}]}})";
  const auto machineText = [](std::string text, const std::string& key, const char* opcode) {
    text.replace(text.find("FAILING"), 7, key);
    text.replace(text.find("OPCODE"), 6, opcode);
    return text;
  };
  using Opcodes = std::set<std::uint8_t> sim::Unit::*;
  const auto unitOf = [](sim::Machine& m) -> sim::Unit& {
    return m.aspi.installed ? m.aspi.adapters[0].targets.begin()->second.unit : m.ports[0].units[0];
  };
  // The records of target 2 after the build; with `later` the command fails
  // only from a poll after the cache life on, and the records after it follow.
  const auto records = [&](const std::string& text, Opcodes failing, bool later) {
    sim::MachineFileResult loaded = sim::LoadMachineText(text, "unit.json");
    EXPECT_TRUE(loaded) << loaded.error.ToString();
    sim::Machine m = *loaded.machine;
    std::set<std::uint8_t> opcodes;
    if (later) std::swap(opcodes, unitOf(m).*failing);
    sim::SimMachine& machine = Load(m);
    std::vector<std::uint8_t> seen = QueryLun(0, 0, 2, 0).record;
    if (later) {
      machine.Edit([&](sim::Machine& edited) { unitOf(edited).*failing = opcodes; });
      machine.AdvanceClock(31);
      const std::vector<std::uint8_t> polled = QueryLun(0, 0, 2, 0).record;
      seen.insert(seen.end(), polled.begin(), polled.end());
    }
    const std::vector<std::uint8_t> disk = QueryDisk(0, 0, 2, 0).record;
    seen.insert(seen.end(), disk.begin(), disk.end());
    return seen;
  };
  struct Case {
    const char* name;
    const std::string* machine;
    const char* opcode;
    bool later;
  };
  const Case cases[] = {
      {"NT MODE SENSE", &nt, "0x1A", false},         {"NT LOG SENSE", &nt, "0x4D", false},
      {"NT serial number", &nt, "0x12", false},      {"NT LOG SENSE later", &nt, "0x4D", true},
      {"ASPI MODE SENSE", &aspi, "0x1A", false},     {"ASPI LOG SENSE", &aspi, "0x4D", false},
      {"ASPI LOG SENSE later", &aspi, "0x4D", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> ioError = records(
        machineText(*c.machine, "ioErrorOpcodes", c.opcode), &sim::Unit::ioErrorOpcodes, c.later);
    const std::vector<std::uint8_t> checkCondition =
        records(machineText(*c.machine, "checkConditionOpcodes", c.opcode),
                &sim::Unit::checkConditionOpcodes, c.later);
    EXPECT_EQ(ioError, checkCondition);
  }
  // And the failures took effect: no failure prediction is reported.
  Load(*sim::LoadMachineText(machineText(nt, "ioErrorOpcodes", "0x1A"), "unit.json").machine);
  EXPECT_EQ(QueryLun(0, 0, 2, 0).U32(TLXSCAN_LUN_IE_SUPPORTED_OFFSET), 0u);
}

}  // namespace
}  // namespace tlx::test
