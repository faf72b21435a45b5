// The tree and its JSON document for every example machine, and the example
// scenarios, against reviewed golden files (tests/tool/golden/).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tool_harness.h"

namespace tlx::tool::test {
namespace {

// Each name gives the input and three golden files: "nt-server" reads examples/nt-server.json and
// is compared with nt-server.list.txt, nt-server.brief.txt and nt-server.list.json. A new entry
// needs all of them.
const char* const kMachines[] = {"nt-server", "failing-disk-watch", "ide-only", "malformed-inquiry",
                                 "win98-aspi"};

TEST(GoldenTest, TreeAndJsonOfEveryExampleMachine) {
  for (const std::string name : kMachines) {
    SCOPED_TRACE(name);
    const std::string machine = "examples/" + name + ".json";
    const ToolRun text = RunTlxscan({"list", "--machine", machine});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    ExpectGolden(name + ".list.txt", text.out);

    const ToolRun brief = RunTlxscan({"list", "--brief", "--machine", machine});
    ASSERT_EQ(brief.status, 0) << brief.err;
    ExpectGolden(name + ".brief.txt", brief.out);

    // No command word is given here, so this also holds the tool to listing by default.
    const ToolRun json = RunTlxscan({"--json", "--machine", machine});
    ASSERT_EQ(json.status, 0) << json.err;
    // Checked apart from the golden text, so that a golden file with broken JSON in it cannot
    // pass.
    ASSERT_TRUE(nlohmann::json::accept(json.out));
    ExpectGolden(name + ".list.json", json.out);
  }
}

// Disks whose physical drive does not open (refused, or past a gap in the
// drive numbers) are marked: their unit status 1 is not the unit's own.
TEST(GoldenTest, DisksWhoseDriveCannotBeOpenedAreMarked) {
  const std::string machine = "tests/examples/unseen-disks.json";
  const ToolRun text = RunTlxscan({"list", "--machine", machine});
  ASSERT_EQ(text.status, 0) << text.err;
  ExpectGolden("unseen-disks.list.txt", text.out);
  const ToolRun brief = RunTlxscan({"list", "--brief", "--machine", machine});
  ASSERT_EQ(brief.status, 0) << brief.err;
  ExpectGolden("unseen-disks.brief.txt", brief.out);
}

// The demo machine is examples/nt-server.json, embedded when the tool is built.
TEST(GoldenTest, DemoMachineIsTheNtServerExample) {
  const ToolRun demo = RunTlxscan({});
  const ToolRun file = RunTlxscan({"list", "--machine", "examples/nt-server.json"});
  ASSERT_EQ(demo.status, 0) << demo.err;
  EXPECT_EQ(demo.out, file.out);
  // Without this, two outputs that are equal but empty would pass the comparison above.
  EXPECT_NE(demo.out.find("1 unit predicts failure"), std::string::npos) << demo.out;
}

TEST(GoldenTest, ExampleScenarios) {
  for (const std::string name : {"failing-disk", "cache-expiry"}) {
    SCOPED_TRACE(name);
    const ToolRun run = RunTlxscan({"replay", "examples/" + name + ".replay"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectGolden(name + ".replay.txt", run.out);
  }
  // One scenario is also replayed as JSON, against a golden file of its own.
  const ToolRun json = RunTlxscan({"replay", "--json", "examples/failing-disk.replay"});
  ASSERT_EQ(json.status, 0) << json.err;
  ExpectGolden("failing-disk.replay.json", json.out);
}

}  // namespace
}  // namespace tlx::tool::test
