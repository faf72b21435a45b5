// Capture: the machine file written from a recording makes the library ask
// the same requests, answer the same records and post the same broadcasts
// on the host as the machine it was taken on.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "capture_machine.h"
#include "json_report.h"
#include "library_client.h"
#include "machine_file.h"
#include "sim_machine.h"
#include "tool_harness.h"
#include "tree_walk.h"

namespace tlx::tool::test {
namespace {

// What one walk of a simulated machine leaves behind: the library's answers, the requests it made
// and the broadcasts it posted. ExpectSameRun compares two of these, so a field added here goes
// unchecked until it is compared there too.
struct MachineRun {
  Json inventory;
  std::vector<sim::Request> log;
  std::vector<sim::PostedMessage> posted;
};

// Runs the library on the machine described by the file at `path` and collects the result. A file
// that does not load fails the running test through EXPECT_TRUE and yields an empty run.
// ASSERT_TRUE cannot be used here, because it needs a function that returns void.
MachineRun WalkMachine(const std::string& path) {
  sim::MachineFileResult loaded = sim::LoadMachineFile(path);
  EXPECT_TRUE(loaded) << loaded.error.ToString();
  if (!loaded) return {};
  sim::SimMachine machine(std::move(*loaded.machine));
  MachineRun run;
  {
    // The block sets the order of teardown. `library` is declared after `installed`, so it is
    // destroyed first, while the simulated machine is still the platform. The log and the
    // broadcasts are copied after the block, so whatever the library does while closing is part of
    // the run too.
    sim::ScopedMachine installed(machine);
    std::unique_ptr<LibraryClient> library = OpenLibrary(nullptr);
    run.inventory = InventoryJson(WalkTree(*library));
  }
  run.log = machine.Log();
  run.posted = machine.Posted();
  return run;
}

// Takes the original first and the replay second; failure messages rely on that order. A failed
// ASSERT in here returns from this function but not from the calling test, which carries on with
// its next statement.
void ExpectSameRun(const MachineRun& original, const MachineRun& replayed) {
  EXPECT_EQ(replayed.inventory, original.inventory);
  ASSERT_EQ(replayed.log.size(), original.log.size());
  // The log is compared as two separate lists, one per value of `manager`. Order within a list
  // must match exactly, while the way the two lists interleave in the log may differ between runs.
  // The size check on the whole log comes first, so a surplus request fails even if neither list
  // holds it.
  for (const bool manager : {false, true}) {
    const std::vector<sim::Request> originalCalls = OneThreadsCalls(original.log, manager);
    const std::vector<sim::Request> replayedCalls = OneThreadsCalls(replayed.log, manager);
    ASSERT_EQ(replayedCalls.size(), originalCalls.size());
    for (std::size_t i = 0; i < originalCalls.size(); ++i) {
      const sim::Request& a = originalCalls[i];
      const sim::Request& b = replayedCalls[i];
      // The sequence number and name of the original request label the failures below. The
      // sequence number itself is not compared, since it depends on the interleaving that the
      // split leaves out.
      SCOPED_TRACE("request " + std::to_string(a.sequence) + " " + a.api + " " + a.target);
      EXPECT_EQ(b.api, a.api);
      EXPECT_EQ(b.target, a.target);
      EXPECT_EQ(b.code, a.code);
      EXPECT_EQ(b.cdb, a.cdb);
      EXPECT_EQ(b.targetId, a.targetId);
      EXPECT_EQ(b.lun, a.lun);
      EXPECT_EQ(b.inSize, a.inSize);
      EXPECT_EQ(b.outSize, a.outSize);
      EXPECT_EQ(b.succeeded, a.succeeded);
      EXPECT_EQ(b.error, a.error);
    }
  }
  // Broadcasts are compared by position, so their order counts as well as their content. The
  // ASSERT on the size keeps the loop from indexing past the end of the replay's list.
  ASSERT_EQ(replayed.posted.size(), original.posted.size());
  for (std::size_t i = 0; i < original.posted.size(); ++i) {
    EXPECT_EQ(replayed.posted[i].window, original.posted[i].window);
    EXPECT_EQ(replayed.posted[i].message, original.posted[i].message);
    EXPECT_EQ(replayed.posted[i].wParam, original.posted[i].wParam);
    EXPECT_EQ(replayed.posted[i].lParam, original.posted[i].lParam);
  }
}

// The parameter is the path of a machine file to capture and replay.
class CapturedExample : public ::testing::TestWithParam<const char*> {};

TEST_P(CapturedExample, ReplaysAsTheMachineItWasTakenOn) {
  // The temporary file starts out empty, so whatever is read from it later was put there by the
  // capture run.
  const std::string path = WriteTempFile("captured.json", "");
  const ToolRun capture = RunTlxscan({"--machine", GetParam(), "capture", "--out", path});
  ASSERT_EQ(capture.status, 0) << capture.err;
  // With --out the document goes to the file, and nothing may appear on standard output.
  EXPECT_TRUE(capture.out.empty());
  ExpectSameRun(WalkMachine(GetParam()), WalkMachine(path));

  // The answers the library gave on the machine travel with it.
  const Json document = Json::parse(ReadFile(path));
  // The original is walked once more because ExpectSameRun does not hand back the runs it was
  // given. The embedded controllers must equal that inventory whole, not just in selected fields.
  EXPECT_EQ(document["capture"]["controllers"], WalkMachine(GetParam()).inventory);
}

INSTANTIATE_TEST_SUITE_P(Examples, CapturedExample,
                         ::testing::Values("examples/nt-server.json", "examples/ide-only.json",
                                           "examples/malformed-inquiry.json",
                                           "examples/failing-disk-watch.json",
                                           "examples/win98-aspi.json",
                                           "tests/reactos/uniata.json"));

// Replies the short forms cannot give: a refused open, a failed control
// request, a drive without geometry, a volume on no drive, an ASPI manager
// that completes by polling and a unit that rejects a command.
TEST(Capture, KeepsFailuresAndRawReplies) {
  // These are raw strings, so C++ leaves the backslashes alone and the JSON parser does the
  // unescaping: "\\\\.\\scsi1:" in the text names the device \\.\scsi1:. In ordinary literals,
  // such as the target in PassThroughOnPort, the C++ compiler does that step instead.
  const char* const machines[] = {
      R"({"ports": [{"driver": "aic78xx", "ioAddress": "0xD800", "interfaceType": 5,
                     "alignmentMask": 3,
                     "units": [{"targetId": 2, "type": "disk", "vendor": "V", "product": "P",
                                "serial": "S1", "checkConditionOpcodes": ["0x1A"]}]},
                    {"driver": "atapi", "ioAddress": "0x1F0", "interfaceType": 1}],
          "drives": [{"port": 0, "targetId": 2, "geometry": null},
                     {"port": 0, "targetId": 2, "opens": false}],
          "volumes": {"C": 0, "D": null},
          "faults": [{"api": "CreateFileA", "target": "\\\\.\\physicaldrive1", "error": 5},
                     {"api": "DeviceIoControl", "target": "\\\\.\\scsi1:", "code": "0x4100C",
                      "error": 87}]})",
      R"({"platformId": 1, "aspi": {"completion": "polled", "adapters": [
            {"identifier": "aic78xx", "targets": [
              {"targetId": 1, "type": "disk", "vendor": "V", "serial": "S2",
               "readCapacity": {"lastBlock": 99}, "driveFlags": 1, "int13Unit": "0x80"}]}]},
          "vwin32": {"driveMaps": {"C": "0x80", "E": {"callFails": true}}}})",
      R"({"ports": [{"driver": "aic78xx", "ioAddress": "0xD800",
                     "units": [{"targetId": 1, "type": "disk", "serial": "S3",
                                "failurePrediction": true, "ioErrorOpcodes": ["0x4D"]}]}],
          "drives": [{"targetId": 1, "passesPortRequests": false,
                      "geometry": {"cylinders": 9, "tracksPerCylinder": 64, "sectorsPerTrack": 32}}],
          "volumes": {"C": 0, "D": null}})",
  };
  for (const char* text : machines) {
    // Puts the machine's JSON into any failure message, which is how to tell the three apart. A
    // capture that fails ends the test at the ASSERT below, so the machines after it are not
    // tried.
    SCOPED_TRACE(text);
    const std::string original = WriteTempFile("original.json", text);
    const std::string path = WriteTempFile("captured.json", "");
    const ToolRun capture = RunTlxscan({"--machine", original, "capture", "--out", path});
    ASSERT_EQ(capture.status, 0) << capture.err;
    ExpectSameRun(WalkMachine(original), WalkMachine(path));
  }
}

// A class driver whose view of the port's inquiry data differs in bytes the
// library does not compare: the library matches every drive to its port, and
// so must the capture, or the replay loses every disk's serial number and
// failure prediction.
TEST(Capture, FindsADrivesPortByTheLibrarysComparison) {
  const std::string original = WriteTempFile("drive-view.json", R"({
      "ports": [{"driver": "aic78xx", "ioAddress": "0xD800", "interfaceType": 5,
                 "units": [{"targetId": 0, "type": "disk", "vendor": "V", "serial": "S0",
                            "failurePrediction": true, "predictsFailure": true},
                           {"targetId": 1, "type": "disk", "vendor": "V", "serial": "S1",
                            "failurePrediction": true}]}],
      "drives": [{"targetId": 0, "inquiryBytes5And6": "40 10"},
                 {"targetId": 1, "inquiryBytes5And6": "00 02"}],
      "volumes": {"C": 0, "D": 1}})");
  const std::string path = WriteTempFile("captured.json", "");
  ASSERT_EQ(RunTlxscan({"--machine", original, "capture", "--out", path}).status, 0);
  const Json document = Json::parse(ReadFile(path));
  ASSERT_EQ(document["drives"].size(), 2u);
  // The drives in the input name no port, so the value 0 has to come from the capture's own
  // matching of drives to ports.
  for (const Json& drive : document["drives"]) EXPECT_EQ(drive["port"], 0) << drive.dump();
  const MachineRun replayed = WalkMachine(path);
  ExpectSameRun(WalkMachine(original), replayed);
  // Fixed expectations back up the comparison above: if both runs had lost the serial number and
  // the failure prediction, they would still be equal to each other. S0 is the unit declared with
  // predictsFailure, and 8 is the status it must show.
  const Json& lun = replayed.inventory[0]["buses"][0]["devices"][0]["luns"][0];
  EXPECT_EQ(lun["serial_number"], "S0");
  EXPECT_EQ(lun["unit_status"], 8);
}

// Builds a recorded, successful pass-through request to target 2 on port 0 that returned `data`.
// `named` is copied from `answered` after the target id is set, so the unit addressed and the unit
// that replied are the same; copying earlier would leave `named` with the default id.
record::Exchange PassThroughOnPort(std::uint64_t sequence, record::Bytes cdb, record::Bytes data) {
  record::Exchange e;
  e.sequence = sequence;
  e.api = "DeviceIoControl";
  e.target = "\\\\.\\scsi0:";
  e.code = win::kIoctlScsiPassThroughDirect;
  e.succeeded = true;
  record::ScsiCommand command;
  command.answered.targetId = 2;
  command.named = command.answered;
  command.cdb = std::move(cdb);
  command.dataIn = true;
  command.completed = true;
  command.data = std::move(data);
  e.scsi = command;
  return e;
}

// A unit polled twice keeps the answer it gave first.
TEST(Capture, KeepsEachUnitsFirstAnswer) {
  // The recording begins with the open of the port that the later requests go through. It is built
  // by hand and passed straight to CapturedMachine, so this test needs neither a machine file nor
  // a run of the tool.
  record::Exchange open;
  open.sequence = 1;
  open.api = "CreateFileA";
  open.target = "\\\\.\\scsi0:";
  open.succeeded = true;
  const record::Bytes inquiry = {0x12, 0, 0, 0, 36, 0};
  // Byte 2 combines the page control in its top two bits with the page code in the low six: 0x6F
  // is control 1 and page 0x2F. Byte 8 asks for 10 bytes, which just reaches the ASC and ASCQ at
  // bytes 8 and 9 of the reply.
  const record::Bytes logSense = {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 10, 0};
  const std::vector<record::Exchange> exchanges = {
      open,
      PassThroughOnPort(2, inquiry, {0x00, 0x00, 0x02, 0x02}),
      PassThroughOnPort(3, logSense, {0x2F, 0, 0, 8, 0, 0, 3, 4, 0x00, 0x00}),
      PassThroughOnPort(4, inquiry, {0x05, 0x80, 0x02, 0x02}),
      PassThroughOnPort(5, logSense, {0x2F, 0, 0, 8, 0, 0, 3, 4, 0x5D, 0x00}),
  };
  const Json machine = CapturedMachine(exchanges, std::nullopt);
  const Json& unit = machine["ports"][0]["units"][0];
  EXPECT_EQ(unit["targetId"], 2);
  // The second INQUIRY reply differs in its first two bytes and the second log page in its ASC, 5D
  // instead of 00. A capture that kept the latest answer would therefore show "05 80 02 02" here
  // and a page ending in "5D 00" below.
  EXPECT_EQ(unit["inquiry"], "00 00 02 02");
  EXPECT_EQ(unit["logPage2F"], "2F 00 00 08 00 00 03 04 00 00");
}

// A short serial-number page is kept as the unit sent it.
TEST(Capture, KeepsTheBytesTheUnitMoved) {
  const std::string original = WriteTempFile("short-serial.json", R"({
      "ports": [{"units": [{"targetId": 0, "type": "disk", "vendor": "V", "serial": "AB12"}]}],
      "drives": [{"targetId": 0}]})");
  const std::string path = WriteTempFile("captured.json", "");
  ASSERT_EQ(RunTlxscan({"--machine", original, "capture", "--out", path}).status, 0);
  const Json document = Json::parse(ReadFile(path));
  // Four header bytes, the last of them the length 4, then "AB12" in ASCII. The eight bytes must
  // stand alone, without padding up to the size of the buffer the library offered.
  EXPECT_EQ(document["ports"][0]["units"][0]["serialNumberPage"], "00 80 00 04 41 42 31 32");
}

// The serial numbers the listing of a walk shows, and the walk without them.
std::vector<std::string> SerialNumbers(Json& inventory) {
  std::vector<std::string> serials;
  if (inventory.is_object()) {
    for (auto& [key, value] : inventory.items()) {
      // Empty serial numbers are left out of the list, yet the value is blanked either way.
      // Assigning through the reference changes the caller's inventory but adds or removes no key,
      // so the iteration stays valid.
      if (key == "serial_number" && value.is_string()) {
        if (!value.get<std::string>().empty()) serials.push_back(value.get<std::string>());
        value = "";
      } else {
        for (const std::string& s : SerialNumbers(value)) serials.push_back(s);
      }
    }
  } else if (inventory.is_array()) {
    // Elements are taken by reference so that blanking reaches serial numbers nested at any depth.
    // The list comes out in traversal order, which lets a caller pair the entries of two
    // inventories of the same shape by index.
    for (Json& element : inventory) {
      for (const std::string& s : SerialNumbers(element)) serials.push_back(s);
    }
  }
  return serials;
}

// Writes text the way machine files write bytes: uppercase hex pairs separated by single spaces,
// so "AB" becomes "41 42". The searches below depend on this exact form.
std::string HexOf(const std::string& text) {
  static const char* const digits = "0123456789ABCDEF";
  std::string hex;
  // The unsigned type matters: a plain char of 0x80 or above may be negative, and `c >> 4` would
  // then index in front of the digits.
  for (unsigned char c : text) {
    if (!hex.empty()) hex += ' ';
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

class RedactedExample : public ::testing::TestWithParam<const char*> {};

TEST_P(RedactedExample, ReplaysTheSameTreeWithoutTheSerialNumbers) {
  const std::string path = WriteTempFile("redacted.json", "");
  const ToolRun capture =
      RunTlxscan({"--machine", GetParam(), "capture", "--redact", "--out", path});
  ASSERT_EQ(capture.status, 0) << capture.err;
  MachineRun original = WalkMachine(GetParam());
  MachineRun replayed = WalkMachine(path);
  const std::vector<std::string> serials = SerialNumbers(original.inventory);
  const std::vector<std::string> standIns = SerialNumbers(replayed.inventory);
  EXPECT_EQ(replayed.inventory, original.inventory);  // all but the serials
  EXPECT_EQ(standIns.size(), serials.size());
  const std::string text = ReadFile(path);
  for (const std::string& serial : serials) {
    // The padding is trimmed before the search. With its spaces left on, a serial number that the
    // file holds with different padding would go unnoticed.
    std::string core = serial;
    core.erase(0, core.find_first_not_of(' '));
    core.erase(core.find_last_not_of(' ') + 1);
    EXPECT_EQ(text.find(core), std::string::npos) << core;
    // A serial number can also sit in the file as raw reply bytes, where a search for the plain
    // text finds nothing.
    EXPECT_EQ(text.find(HexOf(core)), std::string::npos) << core;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, RedactedExample,
                         ::testing::Values("examples/nt-server.json", "examples/win98-aspi.json"));

// One serial on two units, and once more inside INQUIRY data's vendor
// bytes: one stand-in for all three, of the serial's length.
TEST(Redact, GivesTheSameSerialTheSameStandInEverywhere) {
  // The first 36 bytes are the standard INQUIRY fields and end with the revision "1.00". SERIAL-77
  // follows directly from byte 36.
  const std::string inquiry =
      "00 00 02 02 2D 00 00 32 56 45 4E 44 4F 52 20 20 50 52 4F 44 55 43 54 20 20 20 20 20 20 "
      "20 20 20 31 2E 30 30 53 45 52 49 41 4C 2D 37 37";  // vendor bytes: SERIAL-77
  // The JSON quotes around the INQUIRY bytes sit at the seams: the first raw string ends with the
  // opening quote and the next one starts with the closing quote.
  const std::string original = WriteTempFile("same-serial.json", std::string(
                                                                     R"({"ports": [{"units": [
          {"targetId": 0, "inquiry": ")") + inquiry + R"(", "serial": "SERIAL-77"},
          {"targetId": 1, "type": "disk", "serial": "  SERIAL-77"},
          {"targetId": 2, "type": "disk", "serial": "OTHER-1"}]}],
          "drives": [{"targetId": 0}, {"targetId": 1}, {"targetId": 2}]})");
  const std::string path = WriteTempFile("redacted.json", "");
  ASSERT_EQ(RunTlxscan({"--machine", original, "capture", "--redact", "--out", path}).status, 0);
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find(HexOf("SERIAL-77")), std::string::npos);
  EXPECT_EQ(text.find(HexOf("OTHER-1")), std::string::npos);
  MachineRun replayed = WalkMachine(path);
  const std::vector<std::string> standIns = SerialNumbers(replayed.inventory);
  ASSERT_EQ(standIns.size(), 3u);
  EXPECT_EQ(standIns[0], "R00000001");
  EXPECT_EQ(standIns[1], standIns[0]);
  EXPECT_EQ(standIns[2], "R000002");

  const std::size_t inquiryAt = text.find(HexOf("1.00R00000001"));
  EXPECT_NE(inquiryAt, std::string::npos) << "the INQUIRY data keep the serial";
}

// A caller without the rights sees the first port refused: told apart from a
// machine without storage hardware, and from one whose first port is missing.
TEST(MissingRights, ExitsWithTheAdministratorMessage) {
  const std::string refused = WriteTempFile("refused.json",
                                            R"({"ports": [{"driver": "aic78xx"}],
          "faults": [{"api": "CreateFileA", "target": "\\\\.\\scsi0:", "error": 5}]})");
  const std::string empty = WriteTempFile("empty.json", "{}");
  const std::string notFound = WriteTempFile(
      "later.json",
      R"({"faults": [{"api": "CreateFileA", "target": "\\\\.\\scsi0:", "error": 2}]})");
  // Error 5 on the first port must give status 77 whichever command is run, including none. Error
  // 2 on the same open, like a machine with no ports at all, is an ordinary result with status 0.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--machine", refused}, 77},
      {{"--machine", refused, "capture"}, 77},
      {{"--machine", refused, "--json", "list"}, 77},
      {{"--machine", empty}, 0},
      {{"--machine", notFound}, 0},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTlxscan(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << run.err;
    // Checked in both directions: the message must appear with status 77 and must be absent with
    // status 0.
    const bool told = run.err.find("run tlxscan as an administrator") != std::string::npos;
    EXPECT_EQ(told, c.status == 77) << run.err;
  }
  // With --json the report on standard output must still parse when access is refused, and it
  // carries the same status as the process.
  const ToolRun json = RunTlxscan({"--machine", refused, "--json", "list"});
  EXPECT_EQ(Json::parse(json.out)["exit_status"], 77);

  // The capture still writes what it saw, the refused open among its faults,
  // and the file replays as the machine did.
  const std::string path = WriteTempFile("refused-capture.json", "");
  const ToolRun capture = RunTlxscan({"--machine", refused, "capture", "--out", path});
  EXPECT_EQ(capture.status, 77);
  EXPECT_NE(capture.err.find("run tlxscan as an administrator"), std::string::npos);
  const Json document = Json::parse(ReadFile(path));
  // Compared as a whole object, so an extra key in the captured fault fails the test as well as a
  // wrong value.
  const Json refusal = {{"api", "CreateFileA"}, {"target", "\\\\.\\scsi0:"}, {"error", 5}};
  ASSERT_TRUE(document["faults"].is_array()) << document.dump();
  EXPECT_EQ(document["faults"][0], refusal);
  EXPECT_EQ(document["capture"]["exit_status"], 77);
  // The captured file must lead the tool to the same status, so the refusal survives the round
  // trip.
  EXPECT_EQ(RunTlxscan({"--machine", path}).status, 77);
  ExpectSameRun(WalkMachine(refused), WalkMachine(path));
}

// Sense data are kept as the unit returned them (here descriptor format, and
// fixed format with another sense key) and replayed as such: the trace of
// the replay is the trace of the machine.
TEST(Capture, KeepsSenseDataAsTheUnitReturnedThem) {
  // The two formats keep their fields in different places. In the descriptor data (72) the key,
  // ASC and ASCQ are bytes 1 to 3: 02, 04, 01. In the fixed data (70) the key is the 06 in byte 2
  // and the ASC is the 29 in byte 12.
  const std::string original = WriteTempFile("sense.json", R"({
      "ports": [{"units": [
        {"targetId": 0, "type": "disk", "vendor": "V", "serial": "S0", "failurePrediction": true,
         "logPage2F": null,
         "checkConditionSense": [{"opcode": "0x4D", "sense": "72 02 04 01 00 00 00 00"}]},
        {"targetId": 4, "type": "tape", "vendor": "T",
         "checkConditionSense": [{"opcode": "0x12",
           "sense": "70 00 06 00 00 00 00 0A 00 00 00 00 29 00 00 00 00 00"}]}]}],
      "drives": [{"targetId": 0}]})");
  const std::string path = WriteTempFile("captured.json", "");
  ASSERT_EQ(RunTlxscan({"--machine", original, "capture", "--out", path}).status, 0);
  const Json document = Json::parse(ReadFile(path));
  const Json& disk = document["ports"][0]["units"][0];
  EXPECT_EQ(disk["checkConditionSense"][0]["sense"], "72 02 04 01 00 00 00 00") << disk.dump();

  // Durations differ from run to run, so they are cut from both traces before the comparison. The
  // pattern takes in the line end, which the replacement puts back.
  const std::regex duration(R"( \([0-9.]+ ms\)\n)");
  const std::string traced = RunTlxscan({"--machine", original, "trace"}).out;
  const std::string replayed = RunTlxscan({"--machine", path, "trace"}).out;
  // Without these two checks, traces that both lacked the sense data would still count as equal.
  EXPECT_NE(traced.find("sense key 02h NOT READY ASC 04h ASCQ 01h"), std::string::npos) << traced;
  EXPECT_NE(traced.find("sense key 06h UNIT ATTENTION ASC 29h"), std::string::npos) << traced;
  EXPECT_EQ(std::regex_replace(replayed, duration, "\n"),
            std::regex_replace(traced, duration, "\n"));
}

}  // namespace
}  // namespace tlx::tool::test
