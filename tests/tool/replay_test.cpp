// `tlxscan replay`: broadcast sequences and cache expiry as the simulator saw
// them, and scenario files that are missing or wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tool_harness.h"

namespace tlx::tool::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Options in `extra` follow the script's path. A run that fails is reported with its error text,
// and output that is not JSON makes the parser throw, which fails the test as well.
Json Replay(const std::string& script, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"replay", "--json", script};
  args.insert(args.end(), extra.begin(), extra.end());
  const ToolRun run = RunTlxscan(args);
  EXPECT_EQ(run.status, 0) << run.err;
  return Json::parse(run.out);
}

// The value of a field in a step's query.
Json Field(const Json& step, const std::string& name) {
  // Null stands both for a field the record lacks and for one the call did not write, so comparing
  // the result with a number fails in either case. Pass only query steps: operator[] on a const
  // Json does not check that the key exists.
  for (const Json& field : step["query"]["fields"]) {
    if (field["name"] == name) return field["value"];
  }
  return nullptr;
}

TEST(ReplayTest, BroadcastSequence) {
  const Json document = Replay("examples/failing-disk.replay");
  EXPECT_EQ(document["command"], "replay");
  EXPECT_EQ(document["exit_status"], 0);
  // Every step adds a count, also those that only change the machine or the clock, so positions in
  // this list are step numbers. A condition is posted when it differs from the one last reported:
  // the 3 at index 5 after the 2 is posted. Returning to no exception posts nothing, yet makes the
  // 2 at index 9 count as new.
  std::vector<std::size_t> broadcasts;
  for (const Json& step : document["steps"]) broadcasts.push_back(step["broadcasts"].size());
  // Condition 2 first reported; 2 again; the log page changes; 2 from the
  // cache; 30 s on; 3; the controller's 3; back to no exception; 30 s; 2.
  EXPECT_EQ(broadcasts, (std::vector<std::size_t>{1, 0, 0, 0, 0, 1, 1, 0, 0, 1}));
  const Json& posted = document["steps"][0]["broadcasts"][0];
  // 0xFFFF is HWND_BROADCAST, which addresses all top-level windows.
  EXPECT_EQ(posted["window"], 0xFFFF);
  EXPECT_EQ(posted["wparam"], 4);
  EXPECT_EQ(posted["lparam"], 0);
  EXPECT_EQ(posted["name"], "device info");
}

TEST(ReplayTest, CacheExpiry) {
  const Json document = Replay("examples/cache-expiry.replay", {"--requests"});
  const Json& steps = document["steps"];
  ASSERT_EQ(steps.size(), 15u);
  EXPECT_EQ(Field(steps[0], "LunUnitStatus"), 2);
  // Kept as the base for the later checks, so that the test needs no fixed size: the cached answer
  // must equal it and the fresh one must be twice as large.
  const Json size = Field(steps[1], "DiskSize");
  EXPECT_EQ(Field(steps[5], "LunUnitStatus"), 2) << "29 s: still cached";
  EXPECT_EQ(Field(steps[6], "DiskSize"), size) << "29 s: still cached";
  EXPECT_EQ(Field(steps[8], "LunUnitStatus"), 8) << "30 s: expired";
  EXPECT_EQ(Field(steps[9], "DiskSize"), size.get<int>() * 2) << "30 s: expired";
  // Step 11 puts the clock at 1000025, five seconds before the reading of step 7. A cached value
  // from the future must not be taken for a young one, or it would be served for longer than 30 s.
  EXPECT_EQ(Field(steps[12], "LunUnitStatus"), 2) << "clock set back: fetched";

  // Each fetch of the unit status is one LOG SENSE (4Dh) that reached the unit.
  const auto logSenses = [](const Json& step) {
    int count = 0;
    for (const Json& request : step["requests"]) {
      // Requests that carry no SCSI command have an empty cdb, so this is tested before its first
      // byte is read.
      if (!request["cdb"].empty() && request["cdb"][0] == 0x4D) ++count;
    }
    return count;
  };
  // The value alone cannot prove a cache hit, since a new fetch could return the same one. No LOG
  // SENSE at 29 s and exactly one at 30 s settle it.
  EXPECT_EQ(logSenses(steps[5]), 0);
  EXPECT_EQ(logSenses(steps[8]), 1);
  EXPECT_EQ(steps[7]["clock"], 1000030);
  EXPECT_EQ(steps[11]["clock"], 1000025);
}

TEST(ReplayTest, MachineTimelineFollowsTheClock) {
  // The queries fall at 0, 4 and 5 seconds, which brackets the machine's own change between the
  // last two. One byte from offset 0 is enough, as it is LunUnitStatus.
  const std::string script = WriteTempFile("timeline.replay",
                                           "query lun 0 0 0 0 --offset 0 --length 1\n"
                                           "advance 4\n"
                                           "query lun 0 0 0 0 --offset 0 --length 1\n"
                                           "advance 1\n"
                                           "query lun 0 0 0 0 --offset 0 --length 1\n");
  const Json document = Replay(script, {"--machine", "examples/failing-disk-watch.json"});
  const Json& steps = document["steps"];
  EXPECT_EQ(Field(steps[2], "LunUnitStatus"), 2);
  EXPECT_EQ(steps[3]["timed_changes"],
            Json::array({"disk 0 reports failure prediction threshold exceeded"}));
  EXPECT_EQ(Field(steps[4], "LunUnitStatus"), 8);
}

// The system's reason, as for a machine file that cannot be read.
TEST(ReplayTest, UnreadableScriptExits66WithTheReason) {
  const ToolRun missing = RunTlxscan({"replay", "no/such.replay"});
  EXPECT_EQ(missing.status, 66);
  EXPECT_EQ(missing.err,
            "tlxscan replay: no/such.replay: cannot open the scenario file: No such file or "
            "directory\n");
  // A folder can be opened for reading, and only the read itself fails. Hence the message says
  // "cannot read" here and "cannot open" for the missing file.
  const ToolRun folder = RunTlxscan({"replay", "examples"});
  EXPECT_EQ(folder.status, 66);
  EXPECT_EQ(folder.err,
            "tlxscan replay: examples: cannot read the scenario file: Is a directory\n");
}

TEST(ReplayTest, ScenarioErrorsGivePathLineAndColumn) {
  struct Case {
    std::string text;
    const char* where;  // line:column
    const char* message;
  };
  const Case cases[] = {
      {"frobnicate\n", "1:1", "unknown step 'frobnicate'"},
      {"\n# comment\n  advance\n", "3:10", "too few words; write: advance SECONDS"},
      {"advance 3 4\n", "1:11", "too many words"},
      {"clock soon\n", "1:7", "'soon' is not a whole number"},
      {"advance 1\nmachine x.json\n", "2:1", "'machine' must be the first step"},
      {"query lun 0 0\n", "1:7", "a lun key has 4 bytes"},
      {"query lun 0 0 0 0 --offset\n", "1:19", "--offset needs a number"},
      {"query lun 0 0 0 0 --colour 3\n", "1:19", "unknown query option '--colour'"},
      {"query lun 0 0 0 300\n", "1:17", "key byte '300' (LUN) is not a number"},
      {"query lun 0 0 0 0 7\n", "1:19", "a lun key has 4 bytes"},
      {"query lun 0 0 0 0 --canary 0x1FF\n", "1:28", "canary '0x1FF' is not a number"},
      {"query lun 0 0 0 0 --field LunSize\n", "1:27", "a lun record has no field 'LunSize'"},
      {"unit 0:0:0 log-page 0x5D 0\n", "1:6", "a unit is PORT:PATH:TARGET:LUN"},
      {"unit 0:0:0:0 log-page 0x15D 0\n", "1:23", "'0x15D' is not a number from 0 to 255"},
      {"unit 0:0:0:0 log-page-bytes 00 2F 0\n", "1:35", "two hexadecimal digits"},
      {"unit 0:0:0:0 smoke\n", "1:14", "unknown change 'smoke'"},
      {"aspi-unit 0:0:0:0 remove\n", "1:11", "ADAPTER:TARGET:LUN"},
      {"drive 0 spin\n", "1:9", "geometry or whether it opens"},
      {"port 0 opens maybe\n", "1:14", "write yes or no"},
      {"volume CC drive 0\n", "1:8", "a drive letter and a colon"},
      {"registry-dword \"Software\\Key value 4\n", "1:16", "no closing '\"'"},
      {std::string("advance 1\n\0\n", 12), "2:1", "zero byte"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = WriteTempFile("bad" + std::to_string(index++) + ".replay", c.text);
    const ToolRun run = RunTlxscan({"replay", path});
    EXPECT_EQ(run.status, 65);
    // The colon and space after the column make the match exact: without them "1:1" would also be
    // found in "1:19".
    EXPECT_THAT(run.err, HasSubstr(path + ":" + c.where + ": "));
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "") << "nothing runs before the whole scenario is checked";
  }
}

TEST(ReplayTest, OversizedScenario) {
  // One byte more than 1 MiB. Blank lines are valid in a scenario, so nothing but the size can be
  // the reason for the refusal.
  const std::string path = WriteTempFile("huge.replay", std::string((1 << 20) + 1, '\n'));
  const ToolRun run = RunTlxscan({"replay", path});
  EXPECT_EQ(run.status, 65);
  EXPECT_THAT(run.err, HasSubstr("larger than"));
}

}  // namespace
}  // namespace tlx::tool::test
