// Capture: the machine file written from a recording makes the library ask
// the same requests, answer the same records and post the same broadcasts
// on the host as the machine it was taken on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_report.h"
#include "library_client.h"
#include "machine_file.h"
#include "sim_machine.h"
#include "tool_harness.h"
#include "tree_walk.h"

namespace tlx::tool::test {
namespace {

struct Run {
  Json inventory;
  std::vector<sim::Request> log;
  std::vector<sim::PostedMessage> posted;
};

Run WalkMachine(const std::string& path) {
  sim::MachineFileResult loaded = sim::LoadMachineFile(path);
  EXPECT_TRUE(loaded) << loaded.error.ToString();
  if (!loaded) return {};
  sim::SimMachine machine(std::move(*loaded.machine));
  Run run;
  {
    sim::ScopedMachine installed(machine);
    std::unique_ptr<LibraryClient> library = OpenLibrary(nullptr);
    run.inventory = InventoryJson(WalkTree(*library));
  }
  run.log = machine.Log();
  run.posted = machine.Posted();
  return run;
}

void ExpectSameRun(const Run& original, const Run& replayed) {
  EXPECT_EQ(replayed.inventory, original.inventory);
  ASSERT_EQ(replayed.log.size(), original.log.size());
  for (std::size_t i = 0; i < original.log.size(); ++i) {
    const sim::Request& a = original.log[i];
    const sim::Request& b = replayed.log[i];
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
  ASSERT_EQ(replayed.posted.size(), original.posted.size());
  for (std::size_t i = 0; i < original.posted.size(); ++i) {
    EXPECT_EQ(replayed.posted[i].window, original.posted[i].window);
    EXPECT_EQ(replayed.posted[i].message, original.posted[i].message);
    EXPECT_EQ(replayed.posted[i].wParam, original.posted[i].wParam);
    EXPECT_EQ(replayed.posted[i].lParam, original.posted[i].lParam);
  }
}

class CapturedExample : public ::testing::TestWithParam<const char*> {};

TEST_P(CapturedExample, ReplaysAsTheMachineItWasTakenOn) {
  const std::string path = WriteTempFile("captured.json", "");
  const ToolRun capture = RunTlxscan({"--machine", GetParam(), "capture", "--out", path});
  ASSERT_EQ(capture.status, 0) << capture.err;
  EXPECT_TRUE(capture.out.empty());
  ExpectSameRun(WalkMachine(GetParam()), WalkMachine(path));

  // The answers the library gave on the machine travel with it.
  const Json document = Json::parse(ReadFile(path));
  EXPECT_EQ(document["capture"]["controllers"], WalkMachine(GetParam()).inventory);
}

INSTANTIATE_TEST_SUITE_P(Examples, CapturedExample,
                         ::testing::Values("examples/nt-server.json", "examples/ide-only.json",
                                           "examples/malformed-inquiry.json",
                                           "examples/failing-disk-watch.json",
                                           "examples/win98-aspi.json"));

// Replies the short forms cannot give: a refused open, a failed control
// request, a drive without geometry, a volume on no drive, an ASPI manager
// that completes by polling and a unit that rejects a command.
TEST(Capture, KeepsFailuresAndRawReplies) {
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
  };
  for (const char* text : machines) {
    SCOPED_TRACE(text);
    const std::string original = WriteTempFile("original.json", text);
    const std::string path = WriteTempFile("captured.json", "");
    const ToolRun capture = RunTlxscan({"--machine", original, "capture", "--out", path});
    ASSERT_EQ(capture.status, 0) << capture.err;
    ExpectSameRun(WalkMachine(original), WalkMachine(path));
  }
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
    const bool told = run.err.find("run tlxscan as an administrator") != std::string::npos;
    EXPECT_EQ(told, c.status == 77) << run.err;
  }
  const ToolRun json = RunTlxscan({"--machine", refused, "--json", "list"});
  EXPECT_EQ(Json::parse(json.out)["exit_status"], 77);
}

}  // namespace
}  // namespace tlx::tool::test
