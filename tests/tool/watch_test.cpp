// `tlxscan watch` on a simulated clock that follows the tool's (fake) real
// time: changes appear with their time stamps, broadcasts with them, and the
// bounds and the interrupt end the watch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "events.h"
#include "terminal.h"
#include "tool_harness.h"
#include "watch.h"

namespace tlx::tool::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Command line shared by the tests below. With takes its own copy, so options added for one run do
// not leak into the next.
const std::vector<std::string> kFailingDisk = {"watch", "--machine",
                                               "examples/failing-disk-watch.json"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Eight polls one second apart fall at 0 to 7 s, so the run still polls after the change at 5 s.
// The golden file pins the whole text.
TEST(WatchTest, DiskThatStartsPredictingFailure) {
  const ToolRun run = RunTlxscan(With(kFailingDisk, {"--interval", "1", "--count", "8"}));
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectGolden("failing-disk-watch.watch.txt", run.out);
  // The timeline changes the log page 5 s in; the 1-second status cache
  // shows it on the poll at 5 s.
  EXPECT_THAT(run.out, HasSubstr("2023-11-14T22:13:25Z  LUN 0:0:0:0 (disk ZELDRIX ZX-18LVD): "
                                 "unit status 2 (no exception) -> 8 (FAILURE PREDICTED); "
                                 "Condition OK (2) -> DEGRADED (3)"));
  EXPECT_THAT(run.out, HasSubstr("stopped after 8 polls (count)"));
}

TEST(WatchTest, JsonLines) {
  const ToolRun run =
      RunTlxscan(With(kFailingDisk, {"--interval", "1", "--duration", "6", "--json"}));
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::vector<std::string> events;
  Json end;
  // Each line has to be a complete JSON document: parse throws on a partial one, which fails the
  // test.
  while (std::getline(lines, line)) {
    const Json event = Json::parse(line);
    EXPECT_EQ(event["json_format_version"], 1);
    events.push_back(event["event"]);
    // Other layers report changes too, and their fields differ, so the values are checked for the
    // LUN's event alone.
    if (event["event"] == "change" && event["node"]["layer"] == "lun") {
      EXPECT_EQ(event["time"], "2023-11-14T22:13:25Z");
      EXPECT_EQ(event["previous"]["unit_status"], 2);
      EXPECT_EQ(event["current"]["unit_status"], 8);
      EXPECT_EQ(event["current"]["condition_name"], "degraded");
      EXPECT_EQ(event["node"]["key"], Json::array({0, 0, 0, 0}));
    }
    // Overwritten on each pass, so after the loop it holds the last event printed.
    end = event;
  }
  // Stops the test before front() is called on an empty vector, which would be undefined.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "start");
  EXPECT_EQ(std::count(events.begin(), events.end(), "state"), 5);   // controller to disk
  EXPECT_EQ(std::count(events.begin(), events.end(), "change"), 5);  // all of them, once
  EXPECT_GE(std::count(events.begin(), events.end(), "broadcast"), 1);
  EXPECT_EQ(end["event"], "end");
  EXPECT_EQ(end["reason"], "duration");
  EXPECT_EQ(end["polls"], 7);  // at 0, 1, ... 6 s
  EXPECT_EQ(end["exit_status"], 0);
}

TEST(WatchTest, InterruptEndsTheWatch) {
  FakeClock clock;
  // Falls between the polls at 2 s and 3 s, so polls at 0, 1 and 2 s make the three expected
  // below. With neither --count nor --duration given, the interrupt is what ends this run.
  clock.interruptAfterMs = 2500;
  const ToolRun run = RunTlxscan(With(kFailingDisk, {"--interval", "1"}), clock.Make());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("stopped after 3 polls (interrupted)"));
  EXPECT_THAT(run.out, HasSubstr("Ctrl-C stops"));
}

TEST(WatchTest, ColourOnlyWhenWanted) {
  FakeClock clock;
  Environment environment = clock.Make();
  environment.colour = true;
  const ToolRun coloured = RunTlxscan({"list"}, environment);
  EXPECT_THAT(coloured.out, HasSubstr("\x1b[1;33mDEGRADED (3)\x1b[0m"));
  EXPECT_EQ(RunTlxscan({"list"}).out.find('\x1b'), std::string::npos);
  // JSON stays free of escape sequences even where the environment asks for colour.
  EXPECT_EQ(RunTlxscan({"list", "--json"}, environment).out.find('\x1b'), std::string::npos);

  struct Case {
    bool terminal;
    const char* noColor;
    bool colour;
  };
  // An empty value counts as unset and keeps colour on; a non-empty one turns it off. Without a
  // terminal there is no colour, even with the variable unset.
  for (const Case& c : {Case{true, nullptr, true}, Case{true, "", true}, Case{true, "1", false},
                        Case{false, nullptr, false}}) {
    EXPECT_EQ(ColourWanted(c.terminal, c.noColor), c.colour)
        << c.terminal << " " << (c.noColor ? c.noColor : "unset");
  }
}

TEST(WatchTest, UtcTimeStamps) {
  EXPECT_EQ(UtcTimeStamp(0), "1970-01-01T00:00:00Z");
  // 2000 is a leap year although divisible by 100. The 999 ms are dropped, not rounded up to the
  // next second.
  EXPECT_EQ(UtcTimeStamp(951782400999), "2000-02-29T00:00:00Z");
  EXPECT_EQ(UtcTimeStamp(4107542399000), "2100-02-28T23:59:59Z");
  // Times before 1970 round down: -1 ms belongs to the second before the epoch, where division
  // truncating toward zero would give 00:00:00.
  EXPECT_EQ(UtcTimeStamp(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(UtcTimeStamp(951782400999, true), "2000-02-29T00:00:00.999Z");
  EXPECT_EQ(UtcTimeStamp(-1, true), "1969-12-31T23:59:59.999Z");
}

// An interval of a fraction of a second gives stamps with milliseconds. The second poll comes at
// 250 ms and the count ends the watch there, so the last line carries .250.
TEST(WatchTest, TimeStampsAsFineAsTheInterval) {
  FakeClock clock;
  const ToolRun run = RunTlxscan(
      With(kFailingDisk, {"--json", "--interval", "0.25", "--count", "2"}), clock.Make());
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::vector<std::string> times;
  while (std::getline(lines, line)) times.push_back(Json::parse(line)["time"]);
  ASSERT_GE(times.size(), 2u);
  EXPECT_EQ(times.front(), "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(times.back(), "2023-11-14T22:13:20.250Z");
}

// Output that cannot be written (a full disk, a reader that went away) ends
// the watch with 74, even one without a bound.
TEST(WatchTest, FailedOutputEndsTheWatch) {
  // With no buffer set, the first character written goes to overflow, and its eof puts the stream
  // in a failed state.
  class Full : public std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  };
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    Full full;
    std::ostream out(&full);
    std::ostringstream err;
    FakeClock clock;
    // No --count or --duration here, so the watch has to notice the failed stream to return at
    // all.
    std::vector<std::string> args = With(kFailingDisk, {"--interval", "1"});
    if (json) args.push_back("--json");
    EXPECT_EQ(RunTool(args, out, err, clock.Make()), 74);
  }
}

}  // namespace
}  // namespace tlx::tool::test
