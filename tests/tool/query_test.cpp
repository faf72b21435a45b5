// `tlxscan query`: one exported call, its status by value and name, and the
// record's bytes with those the call left untouched shown as such.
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

Json QueryJson(std::vector<std::string> args) {
  args.insert(args.begin(), "query");
  args.push_back("--json");
  const ToolRun run = RunTlxscan(args);
  EXPECT_EQ(run.status, 0) << run.err;
  return Json::parse(run.out)["query"];
}

// The written bytes, by record offset; untouched ones are null.
std::vector<int> WrittenOffsets(const Json& query) {
  std::vector<int> offsets;
  for (std::size_t i = 0; i < query["record"].size(); ++i) {
    if (!query["record"][i].is_null()) offsets.push_back(static_cast<int>(i));
  }
  return offsets;
}

TEST(QueryTest, WholeFieldsWrittenAndTheRestUntouched) {
  // ControllerDriverName (13 bytes) fits in 20, ControllerDescription does not.
  const Json partial = QueryJson({"controller", "0", "--offset", "2", "--length", "20"});
  EXPECT_EQ(partial["function"], "GetScsiController");
  EXPECT_TRUE(partial["selector"].is_null());
  EXPECT_EQ(partial["status"], 1);
  EXPECT_EQ(partial["status_name"], "QueryBadRequest");
  std::vector<int> expected;
  for (int i = 2; i < 15; ++i) expected.push_back(i);
  EXPECT_EQ(WrittenOffsets(partial), expected);
  EXPECT_EQ(partial["fields"][2]["name"], "ControllerDriverName");
  EXPECT_EQ(partial["fields"][2]["value"], "aic78xx");
  EXPECT_FALSE(partial["fields"][3]["written"]);
  EXPECT_TRUE(partial["fields"][3]["value"].is_null());

  // A stretch that ends inside the first field writes nothing.
  const Json nothing = QueryJson({"lun", "0", "0", "1", "0", "--offset", "3", "--length", "40"});
  EXPECT_EQ(nothing["status"], 1);
  EXPECT_TRUE(WrittenOffsets(nothing).empty());

  const Json missing = QueryJson({"disk", "0", "0", "4", "0"});  // the tape has no disk
  EXPECT_EQ(missing["status"], 10);
  EXPECT_EQ(missing["status_name"], "QueryNotFound");
  EXPECT_TRUE(WrittenOffsets(missing).empty());
}

TEST(QueryTest, SelectorCallsTheExFormAndReachesIdeChannels) {
  const Json scsi = QueryJson({"controller", "0", "--offset", "104", "--length", "4"});
  EXPECT_EQ(scsi["fields"][7]["value"], 0xD800);
  const Json ide =
      QueryJson({"bus", "0", "0", "--offset", "15", "--length", "4", "--selector", "1"});
  EXPECT_EQ(ide["function"], "GetScsiBusEx");
  EXPECT_EQ(ide["selector"], 1);
  EXPECT_EQ(ide["status"], 0);
  EXPECT_EQ(ide["fields"][6]["name"], "BusControllerIoAddress");
  EXPECT_EQ(ide["fields"][6]["value"], 0x1F0);
  // Only the low byte counts: 257 acts as 1.
  EXPECT_EQ(QueryJson({"bus", "0", "0", "--offset", "15", "--length", "4", "--selector",
                       "257"})["fields"][6]["value"],
            0x1F0);
}

TEST(QueryTest, TextShowsStatusBytesAndFieldNames) {
  const ToolRun run =
      RunTlxscan({"query", "lun", "0", "0", "1", "0", "--offset", "0", "--length", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("GetScsiLun(key 0 0 1 0, offset 0, length 3)\n"
                                 "status 0 QueryOk\n"));
  EXPECT_THAT(run.out, HasSubstr("    0  08 03 00 -- --"));
  EXPECT_THAT(run.out, HasSubstr("LunUnitStatus             8 (failure predicted)"));
  EXPECT_THAT(run.out, HasSubstr("LunCondition              3 (degraded)"));
  EXPECT_THAT(run.out, HasSubstr("LunProductId              --"));
}

// A written byte equal to the canary reads as untouched; another canary
// shows it.
TEST(QueryTest, CanaryCanBeChosen) {
  const Json zeros = QueryJson({"controller", "0", "--offset", "96", "--length", "4"});
  EXPECT_EQ(WrittenOffsets(zeros), (std::vector<int>{96, 97, 98, 99}));
  const Json hidden =
      QueryJson({"controller", "0", "--offset", "96", "--length", "4", "--canary", "0"});
  EXPECT_EQ(hidden["canary"], 0);
  EXPECT_TRUE(WrittenOffsets(hidden).empty());
}

// --field: the value alone for scripts, exit status 1 when the call did not
// write it, and the field beside the record in JSON.
TEST(QueryTest, OneFieldByName) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
  };
  const Case cases[] = {
      {{"lun", "0", "0", "1", "0", "--field", "LunUnitStatus"}, 0, "8\n"},
      {{"disk", "0", "0", "1", "0", "--field", "DiskSize"}, 0, "8675\n"},
      {{"controller", "0", "--field", "ControllerDriverName"}, 0, "aic78xx\n"},
      {{"disk", "0", "0", "4", "0", "--field", "DiskSize"}, 1, ""},  // no disk
      {{"lun", "0", "0", "1", "0", "--length", "1", "--field", "LunCondition"}, 1, ""},
      {{"lun", "0", "0", "1", "0", "--field", "DiskSize"}, 64, ""},  // not a LUN field
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "query");
    SCOPED_TRACE(args.back());
    const ToolRun run = RunTlxscan(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.status == 1) {
      EXPECT_THAT(run.err, HasSubstr("did not write"));
    } else if (c.status == 64) {
      EXPECT_THAT(run.err, HasSubstr("no field 'DiskSize'"));
    }
  }
  const Json query = QueryJson({"lun", "0", "0", "1", "0", "--field", "LunCondition"});
  EXPECT_EQ(query["field"]["name"], "LunCondition");
  EXPECT_EQ(query["field"]["value"], 3);
  EXPECT_EQ(query["field"]["value_name"], "degraded");
  EXPECT_EQ(query["field"]["value_id"], "degraded");
  EXPECT_EQ(query["fields"].size(), 18u) << "the whole record is still there";
}

}  // namespace
}  // namespace tlx::tool::test
