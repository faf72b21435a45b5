// The walk reaches every node the library answers for: every controller, IDE
// channels included, under each selector's key, and target ids and LUNs
// beyond the usual 0-15 and 0-7.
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

Json List(const std::string& machineText, const std::string& name) {
  const ToolRun run = RunTlxscan({"list", "--json", "--machine", WriteTempFile(name, machineText)});
  EXPECT_EQ(run.status, 0) << run.err;
  return Json::parse(run.out)["controllers"];
}

// Ports: IDE at 0x1E8, IDE at 0x1F0, IDE at 0x170, SCSI. Selector 1 gives
// 0x1E8 key 0 (its position) and 0x170 key 1; 0x1F0 cannot be reached with
// selector 1, because key 0 finds 0x1E8 first.
TEST(WalkTest, KeysOfEverySelector) {
  const Json controllers = List(R"({"platformId": 2, "ports": [
      {"number": 0, "driver": "atapi", "ioAddress": "0x1E8"},
      {"number": 1, "driver": "atapi", "ioAddress": "0x1F0"},
      {"number": 2, "driver": "atapi", "ioAddress": "0x170"},
      {"number": 3, "driver": "aic78xx", "ioAddress": "0xD800"}]})",
                                "keys.json");
  ASSERT_EQ(controllers.size(), 4u);
  const int none = -1;
  const int expected[4][3] = {{0, none, 0}, {1, none, none}, {2, none, 1}, {3, 0, none}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Json& c = controllers[i];
    EXPECT_EQ(c["key"], expected[i][0]);
    EXPECT_EQ(c["scsi_key"].is_null() ? none : c["scsi_key"].get<int>(), expected[i][1]);
    EXPECT_EQ(c["ide_key"].is_null() ? none : c["ide_key"].get<int>(), expected[i][2]);
  }
}

TEST(WalkTest, HighTargetIdsAndLuns) {
  const Json controllers = List(R"({"platformId": 2, "ports": [{"number": 0, "driver": "aic78xx",
      "units": [
        {"targetId": 200, "lun": 0, "type": "tape", "vendor": "VORKELL", "product": "VTX"},
        {"targetId": 200, "lun": 9, "type": "changer", "vendor": "VORKELL", "product": "LIB"},
        {"targetId": 255, "lun": 255, "type": "processor", "vendor": "X", "product": "Y"}]}]})",
                                "high.json");
  ASSERT_EQ(controllers.size(), 1u);
  const Json& devices = controllers[0]["buses"][0]["devices"];
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]["target_id"], 200);
  ASSERT_EQ(devices[0]["luns"].size(), 2u);
  EXPECT_EQ(devices[0]["luns"][1]["lun"], 9);
  EXPECT_EQ(devices[0]["luns"][1]["device_type_name"], "changer");
  EXPECT_EQ(devices[1]["target_id"], 255);
  EXPECT_EQ(devices[1]["luns"][0]["lun"], 255);
}

// Inquiry strings reach the terminal with their control bytes escaped, and
// JSON as valid UTF-8.
TEST(WalkTest, HardwareTextsAreMadeSafe) {
  const std::string machine = WriteTempFile("texts.json", R"({"platformId": 2, "ports": [
      {"number": 0, "driver": "aic78xx", "units": [{"targetId": 1, "type": "disk",
       "vendor": "\u001b[2J", "product": "caf\u00e9", "revision": "1"}]}]})");
  const ToolRun text = RunTlxscan({"--machine", machine});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  EXPECT_THAT(text.out, HasSubstr("\\x1B[2J"));
  const ToolRun json = RunTlxscan({"--json", "--machine", machine});
  ASSERT_TRUE(Json::accept(json.out));
  const Json lun = Json::parse(json.out)["controllers"][0]["buses"][0]["devices"][0]["luns"][0];
  EXPECT_EQ(lun["vendor_id"], "\x1b[2J");
}

// Both listings say what they did not find, rather than print nothing.
TEST(WalkTest, MachineWithoutControllersOrUnits) {
  const std::string empty = WriteTempFile("empty.json", R"({"platformId": 2})");
  const std::string bare = WriteTempFile("bare.json", R"({"platformId": 2, "ports": [
      {"number": 0, "driver": "aic78xx"}]})");
  struct Case {
    std::vector<std::string> args;
    const char* out;
  };
  const Case cases[] = {
      {{"--machine", empty}, "No storage controllers found.\n"},
      {{"list", "--brief", "--machine", empty}, "No storage controllers found.\n"},
      {{"list", "--brief", "--machine", bare}, "No logical units found on 1 controller.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ToolRun run = RunTlxscan(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

}  // namespace
}  // namespace tlx::tool::test
