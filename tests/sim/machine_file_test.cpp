/*
 * Checks how JSON text becomes a Machine, the description a simulated computer is built from, and
 * how bad text is refused. The helpers load an example file or an inline string, and the tests
 * then compare fields, reply bytes and registry data with hand-written values or with the
 * simulator's own Make functions. Refusals are checked by kind, line, column and part of the
 * message. Timeline changes are applied to a loaded Machine by hand, or take effect through a
 * SimMachine whose clock is advanced. The last tests cover units backed by an iSCSI target, which
 * must be on loopback and may be unsupported in a given build.
 */
#include "machine_file.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "remote_target.h"
#include "sim_machine.h"
#include "sim_test_util.h"

namespace tlx::sim {
namespace {

namespace fs = std::filesystem;

// TLXSCAN_SOURCE_DIR has to be defined by the build as a string, so the examples are found through
// the source tree and not through a path written here.
fs::path ExamplesDir() {
  return fs::path(TLXSCAN_SOURCE_DIR) / "examples";
}

// A failed load is recorded with its error text and yields an empty Machine, so the caller runs
// on. ASSERT cannot be used here because it returns without a value. The machine is moved out,
// since the result is dropped right after.
Machine LoadExample(const std::string& name) {
  auto result = LoadMachineFile((ExamplesDir() / name).string());
  EXPECT_TRUE(result) << result.error.ToString();
  return result ? std::move(*result.machine) : Machine{};
}

// Works as LoadExample does, for inline text. The second argument is only the name that error
// texts begin with.
Machine LoadText(const std::string& text) {
  auto result = LoadMachineText(text, "test.json");
  EXPECT_TRUE(result) << result.error.ToString();
  return result ? std::move(*result.machine) : Machine{};
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a caller has to check for that.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The low five bits of INQUIRY byte 0 are the device type; the upper three are the peripheral
// qualifier and are masked off. The masked value is at most 0x1F, so 0xFF for an empty INQUIRY
// cannot be mistaken for a real type.
std::uint8_t DeviceType(const Unit& unit) {
  return unit.inquiry.empty() ? 0xFF : unit.inquiry[0] & 0x1F;
}

// Every example loads, and its drives and volumes agree with its units: a
// drive stands for a direct-access or optical unit of its port, no unit has
// two drives, and every volume lies on a drive that exists.
TEST(MachineFileExamples, EveryExampleLoadsAndIsConsistent) {
  // Counted so that a directory without examples cannot pass merely because the loop had nothing
  // to check.
  std::size_t examples = 0;
  for (const auto& entry : fs::directory_iterator(ExamplesDir())) {
    if (entry.path().extension() != ".json") continue;
    ++examples;
    SCOPED_TRACE(entry.path().filename().string());
    Machine machine = LoadExample(entry.path().filename().string());
    // Holds the port, path, target and lun of the drives seen so far. A second drive at the same
    // address makes insert report false, which fails the expectation below.
    std::set<std::array<int, 4>> units;
    for (const auto& [number, drive] : machine.drives) {
      const Unit* unit = machine.FindUnit(drive.port, drive.pathId, drive.targetId, drive.lun);
      // Has to be an ASSERT, because the next line dereferences the pointer.
      ASSERT_NE(unit, nullptr) << "drive " << number;
      EXPECT_TRUE(DeviceType(*unit) == 0 || DeviceType(*unit) == 7) << "drive " << number;
      EXPECT_TRUE(units.insert({drive.port, drive.pathId, drive.targetId, drive.lun}).second);
    }
    // A volume may have no drive at all, and only one that names a drive is checked. The count is
    // used instead of operator[], which would add the missing drive it is looking for.
    for (const auto& [letter, volume] : machine.volumes) {
      if (volume.drive) {
        EXPECT_EQ(machine.drives.count(*volume.drive), 1u) << letter << ":";
      }
    }
    // Each change gets its own copy of the machine, so it has to be applicable without the changes
    // before it. There is no expectation on the outcome; the point is that applying it does not
    // fail.
    for (const TimedChange& change : machine.timeline) {
      Machine changed = machine;
      change.apply(changed);
    }
  }
  EXPECT_GE(examples, 5u);
}

TEST(MachineFileExamples, DemoMachineHasTheAdvertisedHardware) {
  Machine machine = LoadExample("nt-server.json");
  ASSERT_EQ(machine.ports.size(), 4u);
  EXPECT_EQ(machine.ports[0].driver, "aic78xx");
  for (int ide : {2, 3}) EXPECT_EQ(machine.ports[ide].driver, "atapi");
  EXPECT_EQ(machine.ports[2].ioAddress, 0x1F0u);
  EXPECT_EQ(machine.ports[3].ioAddress, 0x170u);
  // The device map in the registry has to agree with the port's own ioAddress. A DWORD is stored
  // little-endian, so 0x170 becomes the bytes 70 01 00 00.
  const auto& deviceMap = machine.registry["HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 3"].values;
  EXPECT_EQ(deviceMap.at("IOAddress").data, (Bytes{0x70, 0x01, 0, 0}));

  // A multiset keeps duplicates, so count gives the number of units of one device type over all
  // ports.
  std::multiset<int> types;
  int predicting = 0, removableDisks = 0;
  for (const auto& [number, port] : machine.ports) {
    for (const Unit& unit : port.units) {
      types.insert(DeviceType(unit));
      // Byte 8 follows the 4-byte page header and the 4-byte parameter header, and holds the
      // additional sense code. 0x5D is the code for a predicted failure. The optional is tested
      // first, because a unit may have no such page.
      if (unit.logPage2F && unit.logPage2F->at(8) == 0x5D) ++predicting;
      // Bit 7 of INQUIRY byte 1 marks a removable medium.
      if (DeviceType(unit) == 0 && (unit.inquiry[1] & 0x80)) ++removableDisks;
    }
  }
  EXPECT_EQ(types.count(0), 4u);
  EXPECT_EQ(types.count(1), 1u);  // tape
  EXPECT_EQ(types.count(5), 2u);  // CD-ROMs
  EXPECT_EQ(predicting, 1);
  EXPECT_EQ(removableDisks, 1);
  EXPECT_EQ(machine.volumes['E'].drive, 1);
  EXPECT_EQ(machine.volumes['F'].drive, 3);
  EXPECT_FALSE(machine.volumes['A'].drive);

  EXPECT_EQ(LoadExample("malformed-inquiry.json").ports[0].rawInquiryData->size(), 116u);
}

// One text that must be refused, and where. Line and column count from 1. The message is only a
// fragment, so the rest of the wording can change without touching the table.
struct BrokenFile {
  const char* what;
  std::string text;
  int line;
  int column;
  std::string message;  // a part of the message
};

// The positions follow a pattern. An unknown, repeated or conflicting key is reported at the key,
// a bad value at the start of the value, and a missing key at the opening brace of its object. For
// example, the unit without a type is reported at column 23, where its brace stands. Bad hex text
// is placed at the string that holds it, not at the digit. Number overflow is placed at the
// number's last character: 1e999 spans columns 11 to 15.
TEST(MachineFileErrors, GiveTheLineColumnAndProblem) {
  // Forty nested arrays on one line. With 32 levels allowed, the 33rd bracket is the first one too
  // many, hence column 33 in the table.
  const std::string deep = std::string(40, '[') + std::string(40, ']');
  const BrokenFile cases[] = {
      {"not JSON", "{\n  \"ports\": [\n    {\"number\": 0,}\n  ]\n}", 3, 18, "syntax error"},
      {"empty text", "", 1, 1, "syntax error"},
      {"number too large for a double", "{\"clock\": 1e999}", 1, 15, "number overflow"},
      {"not an object", "\n  [1, 2]", 2, 3, "expected an object"},
      {"unknown key", "{\"ports\": [\n  {\"units\": [{\"tragetId\": 1, \"type\": \"disk\"}]}]}", 2,
       15, "unknown key \"tragetId\""},
      {"unknown top-level key", "{\"port\": []}", 1, 2, "unknown key \"port\""},
      {"wrong type", "{\"ports\": [{\"opens\": \"yes\"}]}", 1, 22, "expected true or false"},
      {"target id of 300", "{\"ports\": [{\"units\": [\n {\"targetId\": 300, \"type\": 0}]}]}", 2,
       15, "300 is out of range (0 to 255)"},
      {"negative", "{\"clock\": -4}", 1, 11, "-4 is out of range"},
      {"bad hex number", "{\"ports\": [{\"ioAddress\": \"0x1G0\"}]}", 1, 26,
       "bad hex number \"0x1G0\""},
      {"bad hex digit", "{\"ports\": [{\"rawInquiryData\": [\"01 00\", \"12 0G\"]}]}", 1, 41,
       "bad hex digit 'G'"},
      {"odd hex digits", "{\"ports\": [{\"rawInquiryData\": \"12 345\"}]}", 1, 31,
       "odd number of hex digits"},
      {"duplicate key", "{\"clock\": 1,\n \"clock\": 2}", 2, 2, "key \"clock\" given twice"},
      {"unit without type", "{\"ports\": [{\"units\": [{\"targetId\": 1}]}]}", 1, 23,
       "missing key \"type\""},
      {"inquiry and vendor",
       "{\"ports\": [{\"units\": [{\"inquiry\": \"00\", \"vendor\": \"V\"}]}]}", 1, 41, "not both"},
      {"vendor too long",
       "{\"ports\": [{\"units\": [{\"type\": \"disk\", \"vendor\": \"NINECHARS\"}]}]}", 1, 50,
       "more than 8 characters"},
      {"unknown device type", "{\"ports\": [{\"units\": [{\"type\": \"dsik\"}]}]}", 1, 32,
       "unknown device type \"dsik\""},
      {"prediction without support",
       "{\"ports\": [{\"units\": [{\"type\": 0, \"predictsFailure\": true}]}]}", 1, 35,
       "needs \"failurePrediction\": true"},
      {"duplicate port", "{\"ports\": [{\"number\": 1}, {\"number\": 1}]}", 1, 38,
       "duplicate number 1"},
      {"unit on a missing bus", "{\"ports\": [{\"units\": [{\"pathId\": 1, \"type\": 0}]}]}", 1, 23,
       "path id 1 but the port has 1 bus(es)"},
      {"bad drive letter", "{\"volumes\": {\"C\": 0, \"CD\": 1}}", 1, 22,
       "expected a drive letter"},
      {"registry value without data", "{\"registry\": {\"K\": {\"V\": {\"type\": 4}}}}", 1, 26,
       "missing key \"dword\", \"string\" or \"hex\""},
      {"timeline names no unit",
       "{\"ports\": [{\"units\": [{\"type\": 0}]}],\n \"timeline\": [{\"at\": \"+5\", \"unit\": "
       "{\"targetId\": 5}, \"set\": {}}]}",
       2, 36, "no unit at port 0 path 0 target 5 lun 0"},
      {"bad time", "{\"timeline\": [{\"at\": \"+5s\", \"port\": 0, \"set\": {}}]}", 1, 22,
       "bad time \"+5s\""},
      {"too deep", deep, 1, 33, "nested deeper than 32 levels"},
      {"unknown completion", "{\"aspi\": {\"completion\": \"later\"}}", 1, 25,
       "unknown completion"},
      {"command time without seconds",
       "{\"ports\": [{\"units\": [{\"type\": 0, \"commandSeconds\": [{\"opcode\": 77}]}]}]}", 1, 54,
       "missing key \"seconds\""},
      {"command time given twice",
       "{\"ports\": [{\"units\": [{\"type\": 0, \"commandSeconds\": [\n"
       "{\"opcode\": 77, \"seconds\": 1}, {\"opcode\": \"0x4D\", \"seconds\": 2}]}]}]}",
       2, 42, "opcode 77 given twice"},
      {"drive's inquiry bytes not two", "{\"drives\": [{\"inquiryBytes5And6\": \"40 10 00\"}]}", 1,
       35, "more than 2 bytes"},
      {"drive's inquiry bytes one", "{\"drives\": [{\"inquiryBytes5And6\": \"40\"}]}", 1, 35,
       "expected 2 bytes"},
  };
  for (const BrokenFile& broken : cases) {
    // Adds the case name to a failure, since all cases share the same expectations.
    SCOPED_TRACE(broken.what);
    const auto result = LoadMachineText(broken.text, "broken.json");
    // The error is only meaningful after a refusal, so a text that loads ends the test here.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error.kind, MachineFileError::Kind::Invalid);
    EXPECT_EQ(result.error.line, broken.line);
    EXPECT_EQ(result.error.column, broken.column);
    EXPECT_NE(result.error.message.find(broken.message), std::string::npos) << result.error.message;
  }
}

// Covers the two shapes of error text: name, line and column for bad content, and path with the
// system's reason for a file that cannot be read.
TEST(MachineFileErrors, ErrorTextAndFilesThatCannotBeRead) {
  const auto invalid = LoadMachineText("{\"clock\": true}", "m.json");
  EXPECT_EQ(invalid.error.ToString(), "m.json:1:11: expected an integer");

  const std::string missingPath = (ExamplesDir() / "no-such-machine.json").string();
  const auto missing = LoadMachineFile(missingPath);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error.kind, MachineFileError::Kind::CannotOpen);
  EXPECT_EQ(missing.error.ToString(), missingPath + ": cannot open: No such file or directory");

  // On Linux a directory can be opened for reading and only the read fails, so a loader that
  // checked just the open would go on to parse nothing. It must count as a file that cannot be
  // opened.
  const auto directory = LoadMachineFile(ExamplesDir().string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error.kind, MachineFileError::Kind::CannotOpen);

  // The filler alone is as long as the limit, and the JSON around it adds 15 characters, so the
  // text is just over. The expected message shows that size is what it is refused for.
  const std::string large = "{\"comment\": \"" + std::string(kMaxMachineFileSize, 'x') + "\"}";
  const auto tooLarge = LoadMachineText(large, "big.json");
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error.kind, MachineFileError::Kind::Invalid);
  EXPECT_NE(tooLarge.error.message.find("larger than"), std::string::npos);
}

// Cut and damaged versions of a real file: every one is either a machine or
// an error placed inside the text; none crashes or hangs.
TEST(MachineFileErrors, DamagedFilesNeverCrash) {
  const std::string text = ReadFile(ExamplesDir() / "nt-server.json");
  ASSERT_FALSE(text.empty());
  // The upper bound for a reported line. Cutting can only remove newlines, and none of the
  // characters written below is a newline, so no damaged text has more lines than this.
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  // Some damage leaves a valid file, and that is accepted. The ASSERTs return from the lambda
  // only, so one bad case does not stop the remaining ones.
  auto check = [&](const std::string& damaged) {
    const auto result = LoadMachineText(damaged, "damaged.json");
    if (result) return;
    ASSERT_EQ(result.error.kind, MachineFileError::Kind::Invalid);
    ASSERT_GE(result.error.line, 1) << result.error.message;
    ASSERT_LE(result.error.line, lines);
    ASSERT_GE(result.error.column, 1);
  };
  // Cuts after 0, 7, 14 and so on bytes, so the first text is empty. The steps of 7 and 11 keep
  // the number of parses down while still landing inside all kinds of tokens.
  for (std::size_t length = 0; length < text.size(); length += 7) check(text.substr(0, length));
  for (std::size_t at = 0; at < text.size(); at += 11) {
    // Characters that open or close strings and containers, separate items, extend a number, start
    // an escape or end a C string.
    for (const char c : {'"', '{', ']', ',', '0', 'x', '\\', '\0'}) {
      // A fresh copy for each character, so a text differs from the real file in at most one byte.
      std::string damaged = text;
      damaged[at] = c;
      check(damaged);
    }
  }
}

// Short keys must give the same bytes as the simulator's helper functions, including defaults the
// text leaves out. The block size is one of these: only lastBlock is given, and 512 is expected.
TEST(MachineFileConversion, ShortFormsBuildTheBytesOfTheHelpers) {
  Machine machine = LoadText(R"({
    "ports": [{"units": [
      {"targetId": 2, "lun": 1, "type": "disk", "vendor": "VEND", "product": "PROD", "revision": "R1",
       "serial": "SN 42", "removable": true, "failurePrediction": true, "predictsFailure": true,
       "readCapacity": {"lastBlock": 99}},
      {"targetId": 3, "type": "optical", "inquiryByte7": "0x20", "failurePrediction": true,
       "modePage1C": {"pageByte": "0x9C", "blockDescriptorLength": 0}, "logPage2F": {"asc": 11, "ascq": 1, "pageLength": 4}},
      {"targetId": 4, "type": "cdrom", "claimed": false}
    ]}]})");
  const auto& units = machine.ports[0].units;
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].lun, 1);
  EXPECT_EQ(units[0].inquiry, MakeInquiry(0, "VEND", "PROD", "R1", true));
  EXPECT_EQ(units[0].serialNumberPage, MakeSerialNumberPage("SN 42", 0));
  EXPECT_EQ(units[0].modePage1C, MakeModePage1C());
  // Comes from predictsFailure, which sets the additional sense code to 0x5D in the page that
  // failurePrediction provides.
  EXPECT_EQ(units[0].logPage2F, MakeLogPage2F(0x5D, 0));
  EXPECT_EQ(units[0].readCapacity, MakeReadCapacity(99, 512));
  EXPECT_EQ(units[1].inquiry, MakeInquiry(7, "", "", "", false, 0x20));
  // Without a block descriptor the page starts right after the 4-byte header. The total is 4 + 2 +
  // 10 = 16 bytes, and the first byte is 15 because the length does not count itself. 0x9C is page
  // code 1Ch with the savable bit set.
  EXPECT_EQ(units[1].modePage1C, (Bytes{15, 0, 0, 0, 0x9C, 0x0A, 0, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(units[1].logPage2F, MakeLogPage2F(11, 1, 4));
  EXPECT_FALSE(units[2].claimed);
  // Replies nobody described stay absent, which is different from being present with no bytes.
  EXPECT_FALSE(units[2].serialNumberPage || units[2].modePage1C || units[2].logPage2F ||
               units[2].readCapacity);
}

// The keys of a stack whose IDE port driver builds INQUIRY text padded with
// NULs, whose disk class driver keeps the port's requests to itself and
// fails some commands with an I/O error, and whose CD-ROM's volume is no drive.
TEST(MachineFileConversion, NulPaddingIoErrorsAndClassDrivers) {
  Machine machine = LoadText(R"({
    "ports": [{"units": [
      {"targetId": 0, "type": "disk", "product": "TESTDISK-A", "revision": "2.5+", "nulPadded": true,
       "ioErrorOpcodes": ["0x1A", 77]},
      {"targetId": 1, "type": "cdrom", "vendor": "QEMU"}]}],
    "drives": [{"targetId": 0, "passesPortRequests": false}],
    "volumes": {"C": 0, "X": {"unit": {"port": 0, "targetId": 1}}},
    "timeline": [{"at": "+1", "unit": {"targetId": 1}, "set": {"ioErrorOpcodes": ["0x12"]}}]})");
  const auto& units = machine.ports[0].units;
  // The helper pads text with spaces, and the two fills turn that padding into zeros. The vendor
  // field, bytes 8 to 15, is all padding. The product starts at byte 16 with ten characters, so
  // its padding is bytes 26 to 31. The four-character revision fills its field and has none.
  Bytes padded = MakeInquiry(0, "", "TESTDISK-A", "2.5+");
  std::fill(padded.begin() + 8, padded.begin() + 16, 0);
  std::fill(padded.begin() + 26, padded.begin() + 32, 0);
  EXPECT_EQ(units[0].inquiry, padded);
  // Opcodes may be hex strings or plain numbers; 77 is 0x4D.
  EXPECT_EQ(units[0].ioErrorOpcodes, (std::set<std::uint8_t>{0x1A, 0x4D}));
  EXPECT_EQ(units[1].inquiry, MakeInquiry(5, "QEMU", "", ""));
  EXPECT_FALSE(machine.drives[0].passesPortRequests);
  EXPECT_EQ(machine.volumes['C'].drive, 0);
  // A volume can point straight at a unit, and then has no drive number.
  ASSERT_TRUE(machine.volumes['X'].unit);
  EXPECT_FALSE(machine.volumes['X'].drive);
  EXPECT_EQ(machine.volumes['X'].unit->targetId, 1);
  ASSERT_EQ(machine.timeline.size(), 1u);
  // The change names no port or path, so the unit is looked up on port 0, path 0.
  machine.timeline[0].apply(machine);
  EXPECT_EQ(machine.ports[0].units[1].ioErrorOpcodes, std::set<std::uint8_t>{0x12});

  // A volume stands on a drive or on a unit; naming both is refused.
  const auto both = LoadMachineText(R"({"volumes": {"X": {"drive": 0, "unit": {}}}})", "m.json");
  EXPECT_FALSE(both);
}

// One large text covers the raw byte forms and the sections the other conversion tests leave out.
// Numbers may be decimal or hex strings. Hex bytes may be spread over several strings, grouped
// freely and followed by a # comment.
TEST(MachineFileConversion, RawFormsAndTheOtherSections) {
  Machine machine = LoadText(R"({
    "platformId": 1, "clock": "0x100", "messageId": 0, "simulatedWaits": true,
    "ports": [{"number": 4, "buses": [{"initiatorId": 6}, {}], "alignmentMask": 3,
      "units": [{"pathId": 1, "inquiry": ["05 80   # CD-ROM, removable", "02 02 1F00"],
                 "serialNumberPage": null, "logPage2F": "2f00 0004 0000 0300",
                 "checkConditionOpcodes": ["0x4D", 18], "neverCompleteOpcodes": ["0x25"],
                 "commandSeconds": [{"opcode": "0x4D", "seconds": 5}, {"opcode": 0, "seconds": 0}],
                 "checkConditionSense": [{"opcode": "0x4D", "sense": "72 05 24 00 00 00 00 00"}]}]},
      {"opens": false}],
    "drives": [{"number": 1, "port": 4, "pathId": 1, "opens": false, "rawGeometry": "01 02 03"},
               {"geometry": null, "inquiryBytes5And6": "40 10", "rawInquiryData": "01 00"}],
    "volumes": {"c": {"drive": 1, "opens": false}, "Z:": null},
    "registry": {"Software\\Talvex": {"Dword": {"dword": "0xFFFFFFFF"},
                                     "Text": {"string": "ab"},
                                     "Multi": {"hex": "61 00 00", "type": 7}}},
    "aspi": {"completion": "never", "adapters": [
      {"identifier": "ESDI_506", "managerId": {"hex": "41 42"}, "unique": "03 00",
       "targets": [{"targetId": 1, "lun": 2, "type": "disk", "driveFlags": 1, "int13Unit": 128}]}]},
    "vwin32": {"logicalDrives": 12, "driveMaps": {"C": 128, "D": {"int13Unit": "0x81", "carry": true}}},
    "faults": [{"api": "DeviceIoControl", "code": "0x4100C", "truncateTo": 4}, {"sequence": 7},
               {"targetId": 2, "every": 10}]
  })");
  EXPECT_EQ(machine.platformId, 1u);
  EXPECT_EQ(machine.clock, 256);
  EXPECT_EQ(machine.messageId, 0u);
  EXPECT_TRUE(machine.simulatedWaits);

  ASSERT_EQ(machine.ports.count(4), 1u);
  ASSERT_EQ(machine.ports.count(5), 1u);  // numbered after the previous port
  EXPECT_FALSE(machine.ports[5].opens);
  const Port& port = machine.ports[4];
  ASSERT_EQ(port.buses.size(), 2u);
  EXPECT_EQ(port.buses[0].initiatorId, 6);
  // The second bus is an empty object, so this is the default initiator id.
  EXPECT_EQ(port.buses[1].initiatorId, 7);
  EXPECT_EQ(port.alignmentMask, 3u);
  const Unit& unit = port.units.at(0);
  // Both strings are joined, and the comment and the spaces are dropped: 05 80, then 02 02 1F 00.
  EXPECT_EQ(unit.inquiry, (Bytes{0x05, 0x80, 0x02, 0x02, 0x1F, 0x00}));
  // A null in the file means the unit has no such reply.
  EXPECT_FALSE(unit.serialNumberPage);
  EXPECT_EQ(unit.logPage2F, (Bytes{0x2F, 0, 0, 4, 0, 0, 3, 0}));
  EXPECT_EQ(unit.checkConditionOpcodes, (std::set<std::uint8_t>{0x12, 0x4D}));
  EXPECT_EQ(unit.checkConditionSense.at(0x4D), (Bytes{0x72, 0x05, 0x24, 0, 0, 0, 0, 0}));
  // The second drive gives no number and follows drive 1, so it becomes drive 2.
  ASSERT_EQ(machine.drives.count(2), 1u);
  EXPECT_EQ(machine.drives[2].inquiryBytes5And6, (std::array<std::uint8_t, 2>{0x40, 0x10}));
  EXPECT_EQ(machine.drives[2].rawInquiryData, (Bytes{0x01, 0x00}));
  EXPECT_EQ(unit.commandSeconds, (std::map<std::uint8_t, std::uint32_t>{{0x00, 0}, {0x4D, 5}}));
  EXPECT_EQ(unit.neverCompleteOpcodes, (std::set<std::uint8_t>{0x25}));

  EXPECT_FALSE(machine.drives[1].opens);
  EXPECT_EQ(machine.drives[1].pathId, 1);
  EXPECT_EQ(machine.drives[1].rawGeometry, (Bytes{1, 2, 3}));
  ASSERT_EQ(machine.drives.count(2), 1u);
  EXPECT_FALSE(machine.drives[2].geometry);
  // The file writes this letter as "c" and the next one as "Z:". Both are stored under the plain
  // capital letter, so lookups must use that.
  EXPECT_EQ(machine.volumes['C'].drive, 1);
  EXPECT_FALSE(machine.volumes['C'].opens);
  EXPECT_FALSE(machine.volumes['Z'].drive);

  // Key and value names are looked up here in a different case from the file's, as the Windows
  // registry allows.
  const auto& values = machine.registry["SOFTWARE\\TALVEX"].values;
  EXPECT_EQ(values.at("dword").type, 4u);
  EXPECT_EQ(values.at("dword").data, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(values.at("Text").type, 1u);
  // A string value gets a terminating zero byte. A hex value, such as Multi below, is stored
  // exactly as written.
  EXPECT_EQ(values.at("Text").data, (Bytes{'a', 'b', 0}));
  EXPECT_EQ(values.at("Multi").type, 7u);
  EXPECT_EQ(values.at("Multi").data, (Bytes{0x61, 0, 0}));

  EXPECT_TRUE(machine.aspi.installed);  // a section that is there is installed
  EXPECT_EQ(machine.aspi.completion, AspiCompletion::Never);
  const AspiAdapter& adapter = machine.aspi.adapters.at(0);
  // The eight characters of the identifier fill indexes 0 to 7, and index 8 must hold the
  // terminating zero.
  EXPECT_EQ(adapter.identifier[7], '6');
  EXPECT_EQ(adapter.identifier[8], 0);
  EXPECT_EQ(adapter.managerId[1], 'B');
  EXPECT_EQ(adapter.unique[0], 3);
  // Targets are keyed by target id and lun, and the same address must also reach the unit inside
  // the target, as checked below.
  const AspiTarget& target = adapter.targets.at({1, 2});
  EXPECT_EQ(target.deviceType, 0);
  EXPECT_EQ(target.int13Unit, 0x80);
  EXPECT_EQ(target.unit.targetId, 1);
  EXPECT_EQ(target.unit.lun, 2);

  EXPECT_EQ(machine.vwin32.logicalDrives, 12u);
  // A bare number for a drive map is short for an object with int13Unit, so 128 gives 0x80 with
  // the other fields left at their defaults.
  EXPECT_EQ(machine.vwin32.driveMaps['C'].int13Unit, 0x80);
  EXPECT_TRUE(machine.vwin32.driveMaps['D'].carry);

  ASSERT_EQ(machine.faults.size(), 3u);
  EXPECT_EQ(machine.faults[0].code, 0x4100Cu);
  // Giving truncateTo switches truncation on; the second fault does not give it and must stay
  // untruncated.
  EXPECT_TRUE(machine.faults[0].truncate);
  EXPECT_EQ(machine.faults[0].truncateTo, 4u);
  EXPECT_FALSE(machine.faults[1].truncate);
  EXPECT_EQ(machine.faults[1].sequence, 7u);
  EXPECT_EQ(machine.faults[2].targetId, 2);
  EXPECT_EQ(machine.faults[2].every, 10u);
}

// A time with a plus sign counts from the machine's clock, so "+20" at clock 1000 is 1020. The
// entry at 1010 is second in the file but must come first. The two entries at 1020 keep their
// order from the file.
TEST(MachineFileConversion, TimelineChangesApplyInTimeOrder) {
  Machine machine = LoadText(R"({
    "clock": 1000,
    "ports": [{"units": [{"targetId": 1, "type": "disk", "failurePrediction": true}]}],
    "drives": [{"port": 0, "targetId": 1, "geometry": {"cylinders": 10}}],
    "volumes": {"C": 0},
    "timeline": [
      {"at": "+20", "drive": 0, "set": {"geometry": null, "opens": false}},
      {"at": 1010, "unit": {"port": 0, "targetId": 1},
       "set": {"predictsFailure": true, "serial": "NEW", "readCapacity": "00 00 00 01 00 00 02 00",
               "checkConditionOpcodes": [77], "commandSeconds": [{"opcode": 18, "seconds": 2}]}},
      {"at": "+20", "port": 0, "set": {"opens": false}, "description": "port 0 goes away"},
      {"at": "+30", "volume": "C", "set": {"drive": null}}
    ]})");
  ASSERT_EQ(machine.timeline.size(), 4u);
  EXPECT_EQ(machine.timeline[0].at, 1010);
  EXPECT_EQ(machine.timeline[1].at, 1020);
  // An entry without a description gets one made from its subject and the keys it sets.
  EXPECT_EQ(machine.timeline[1].description, "drive 0: geometry, opens");
  EXPECT_EQ(machine.timeline[2].description, "port 0 goes away");
  EXPECT_EQ(machine.timeline[3].at, 1030);

  // The changes add up on the machine whose timeline is being walked, so a change must not alter
  // the timeline itself.
  for (const TimedChange& change : machine.timeline) change.apply(machine);
  const Unit& unit = machine.ports[0].units[0];
  // The change gives only predictsFailure; the unit's whole log page is rebuilt from it.
  EXPECT_EQ(unit.logPage2F, MakeLogPage2F(0x5D, 0));
  EXPECT_EQ(unit.serialNumberPage, MakeSerialNumberPage("NEW", 0));
  // Raw bytes this time: last block 1, then block size 0x200, which is 512.
  EXPECT_EQ(unit.readCapacity, MakeReadCapacity(1, 512));
  EXPECT_EQ(unit.checkConditionOpcodes, (std::set<std::uint8_t>{0x4D}));
  EXPECT_EQ(unit.commandSeconds, (std::map<std::uint8_t, std::uint32_t>{{0x12, 2}}));
  EXPECT_EQ(unit.modePage1C, MakeModePage1C());  // not named: unchanged
  EXPECT_FALSE(machine.drives[0].geometry);
  EXPECT_FALSE(machine.drives[0].opens);
  EXPECT_FALSE(machine.ports[0].opens);
  EXPECT_FALSE(machine.volumes['C'].drive);
}

// The watch example through the simulator: the disk answers LOG SENSE with
// no exception until the clock passes the change, then with ASC 5Dh.
TEST(MachineFileConversion, WatchExampleStartsPredictingFailureInTheSimulator) {
  SimMachine sim(LoadExample("failing-disk-watch.json"));
  // LOG SENSE for page 2Fh: 0x6F is the page code plus 0x40, which asks for cumulative values.
  // Bytes 7 and 8 are the big-endian allocation length, 10.
  const Bytes logSense = {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00};
  // Opens and closes the drive for each reading. A reply too short to hold byte 8 gives -1, which
  // matches none of the expected codes.
  auto senseCode = [&] {
    const win::Handle drive = testing::Open(sim, "\\\\.\\physicaldrive0");
    const auto reply = testing::SendDirect(sim, drive, {}, logSense, 10);
    sim.CloseHandle(drive);
    EXPECT_TRUE(reply.ok);
    return reply.data.size() > 8 ? reply.data[8] : -1;
  };
  EXPECT_EQ(senseCode(), 0x00);
  // One step before the change the disk must still report no exception; the fifth step has to
  // bring it. This catches a change applied too early as well as one applied too late.
  sim.AdvanceClock(4);
  EXPECT_EQ(senseCode(), 0x00);
  sim.AdvanceClock(1);
  EXPECT_EQ(senseCode(), 0x5D);
}

// A loopback port that nothing listens on: that of a socket just closed.
int ClosedLoopbackPort() {
  // Port 0, left by the zeroed address, lets the system pick a free port, and getsockname reads
  // back which one it was. The socket never listens. On failure the function returns 0.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// A real target supplies its own INQUIRY and replies, so a unit that names one must not also
// describe them. The host check comes with it: a URL to another machine or with another scheme is
// refused.
TEST(MachineFileRealTargets, OnlyLoopbackTargetsThatDescribeThemselves) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const std::string loopback = "iscsi://127.0.0.1:1/iqn.2026-12.test:disk/0";
  const Case cases[] = {
      {"another host", "{\"ports\": [{\"units\": [{\"target\": \"iscsi://10.1.2.3/iqn.x:d/0\"}]}]}",
       "must be an iscsi:// URL of a target on loopback"},
      {"not iSCSI", "{\"ports\": [{\"units\": [{\"target\": \"http://127.0.0.1/x\"}]}]}",
       "must be an iscsi:// URL of a target on loopback"},
      {"a target and its INQUIRY",
       "{\"ports\": [{\"units\": [{\"target\": \"" + loopback + "\", \"vendor\": \"V\"}]}]}",
       "not both"},
      {"a target and a reply",
       "{\"ports\": [{\"units\": [{\"target\": \"" + loopback + "\", \"serial\": \"S\"}]}]}",
       "not both"},
      {"an ASPI target and a device type",
       "{\"aspi\": {\"adapters\": [{\"targets\": [{\"target\": \"" + loopback +
           "\", \"deviceType\": 0}]}]}}",
       "not both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = LoadMachineText(c.text, "targets.json");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error.message.find(c.message), std::string::npos) << result.error.message;
  }
}

// Without libiscsi a machine file that names a target is refused, never
// loaded as something else; with it, a target that is not running is a unit
// that did not answer the boot scan.
TEST(MachineFileRealTargets, ATargetThatIsNotRunningIsAUnitThatIsNotThere) {
  const std::string text =
      "{\"ports\": [{\"units\": [{\"targetId\": 2, \"target\": \"iscsi://127.0.0.1:" +
      std::to_string(ClosedLoopbackPort()) + "/iqn.2026-12.test:none/0\"}]}]}";
  // The outcome depends on the build, so the unsupported case is checked and left first.
  const auto result = LoadMachineText(text, "dead.json");
  if (!RemoteTarget::Supported()) {
    ASSERT_FALSE(result);
    EXPECT_NE(result.error.message.find("needs a simulator built with iSCSI support"),
              std::string::npos)
        << result.error.message;
    return;
  }
  ASSERT_TRUE(result) << result.error.ToString();
  const Unit& unit = result.machine->ports.at(0).units.at(0);
  ASSERT_TRUE(unit.remote);
  // Loading succeeds although the login failed; the failure is kept with the unit, together with
  // its reason.
  EXPECT_FALSE(unit.remote->answeredAtLogin());
  EXPECT_FALSE(unit.remote->loginError().empty());
  SimMachine sim(*result.machine);
  // Opened through the port, because the machine has no drive to open.
  const win::Handle port = testing::Open(sim, "\\\\.\\scsi0:");
  const Bytes data = testing::ReadInquiryData(sim, port);
  ASSERT_GE(data.size(), 8u);
  // The bus data must list no logical units, as a boot scan would leave it when nothing answered.
  EXPECT_EQ(data[win::adapter_bus_info::kBusData + win::bus_data::kNumberOfLogicalUnits], 0u);
  // The address is path 0, target 2, lun 0, the one the file gave to the dead target.
  const auto reply = testing::SendDirect(sim, port, {0, 2, 0}, testing::Inquiry(36), 36);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, 121u);  // ERROR_SEM_TIMEOUT: selection time-out
  sim.CloseHandle(port);
}

TEST(MachineFileRealTargets, LoopbackPortals) {
  const std::pair<const char*, bool> cases[] = {
      {"iscsi://127.0.0.1:3261/iqn.2026-12.test:disk/1", true},
      {"iscsi://127.1.2.3/iqn.x/0", true},
      {"iscsi://localhost:3261/iqn.x/0", true},
      {"iscsi://LocalHost/iqn.x/0", true},
      {"iscsi://[::1]:3261/iqn.x/0", true},
      {"iscsi://user%pw@127.0.0.1:3261/iqn.x/0", true},
      {"iscsi://128.0.0.1/iqn.x/0", false},
      {"iscsi://127.0.0.256/iqn.x/0", false},
      {"iscsi://127.0.0/iqn.x/0", false},
      {"iscsi://127.0.0.1.5/iqn.x/0", false},
      {"iscsi://localhost.example.com/iqn.x/0", false},
      {"iscsi://[::2]/iqn.x/0", false},
      {"iscsi://127.0.0.1@10.0.0.1/iqn.x/0", false},
      {"iSCSI://127.0.0.1/iqn.x/0", false},
      {"127.0.0.1:3261", false},
      {"", false},
  };
  for (const auto& [url, loopback] : cases) {
    EXPECT_EQ(IsLoopbackTargetUrl(url), loopback) << url;
  }
}

}  // namespace
}  // namespace tlx::sim
