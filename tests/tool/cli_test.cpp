// The command line: help for every command, usage errors (64), machine files
// that are missing (66) or not valid (65), and errors in the JSON envelope.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tool_harness.h"

namespace tlx::tool::test {
namespace {

using ::testing::HasSubstr;

TEST(CliTest, HelpForEveryCommand) {
  const std::vector<std::vector<std::string>> calls = {{"--help"},
                                                       {"list", "--help"},
                                                       {"query", "--help"},
                                                       {"watch", "--help"},
                                                       {"replay", "--help"}};
  for (const auto& call : calls) {
    SCOPED_TRACE(call[0]);
    const ToolRun run = RunTlxscan(call);
    EXPECT_EQ(run.status, 0);
    // The exit codes belong to each of these help texts, not just to the general one, so they are
    // looked for in every round.
    EXPECT_THAT(run.out, HasSubstr("Usage: tlxscan"));
    EXPECT_THAT(run.out, HasSubstr("64 usage error"));
    EXPECT_THAT(run.out, HasSubstr("65 invalid machine or scenario file"));
  }
  const ToolRun version = RunTlxscan({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, HasSubstr("tlxscan "));
}

// The first line names the command and the offending word first, the words
// in the order typed; the second says where to read more of that command.
TEST(CliTest, UsageErrorsNameTheProblemAndTheWayOut) {
  struct Case {
    std::vector<std::string> args;
    const char* message;  // the first line of standard error
  };
  // Known options are not reported: in "x list --brief y" only x and y are named. The first
  // command word wins, so in "list query" the second word is a plain argument. Numbers are tried
  // just outside their range: 256 for a byte, and 0x100000000, one more than 4294967295, for 32
  // bits.
  const Case cases[] = {
      {{"frobnicate"}, "tlxscan: unexpected argument 'frobnicate'"},
      {{"--colour"}, "tlxscan: unexpected argument '--colour'"},
      {{"list", "b", "a", "--c"}, "tlxscan list: unexpected arguments 'b', 'a', '--c'"},
      {{"x", "list", "--brief", "y"}, "tlxscan list: unexpected arguments 'x', 'y'"},
      {{"x", "query"}, "tlxscan query: unexpected argument 'x'"},
      {{"list", "query"}, "tlxscan list: unexpected argument 'query'"},
      {{"query"}, "tlxscan query: layer is required"},
      {{"--machine"}, "tlxscan: --machine needs a value (FILE)"},
      {{"watch", "--interval"}, "tlxscan watch: --interval needs a value (SECONDS)"},
      {{"query", "lun", "0", "0"},
       "tlxscan query: a lun key has 4 bytes (controller key, bus, target id, LUN), not 2"},
      {{"query", "controller", "256"},
       "tlxscan query: key byte '256' (controller key) is not a number from 0 to 255"},
      {{"query", "controller", "-1"},
       "tlxscan query: key byte '-1' (controller key) is not a number from 0 to 255"},
      {{"query", "tape", "0"},
       "tlxscan query: no layer 'tape'; use controller, bus, device, lun or disk"},
      {{"query", "bus", "0", "0", "--offset", "x"},
       "tlxscan query: offset 'x' is not a number from 0 to 4294967295 (decimal, or hexadecimal "
       "after 0x)"},
      {{"query", "bus", "0", "0", "--length", "0x100000000"},
       "tlxscan query: length '0x100000000' is not a number from 0 to 4294967295 (decimal, or "
       "hexadecimal after 0x)"},
      {{"query", "bus", "0", "0", "--canary", "256"},
       "tlxscan query: canary '256' is not a number from 0 to 255 (decimal, or hexadecimal after "
       "0x)"},
      {{"watch", "--interval", "0"},
       "tlxscan watch: --interval '0' is not a number of seconds from 0.1 to 86400"},
      {{"watch", "--interval", "1.5s"},
       "tlxscan watch: --interval '1.5s' is not a number of seconds from 0.1 to 86400"},
      {{"watch", "--count", "0"},
       "tlxscan watch: --count '0' is not a number of polls from 1 to 4294967295"},
      {{"watch", "--duration", "-1"}, "tlxscan watch: --duration '-1' is not a number of seconds"},
      {{"replay"}, "tlxscan replay: script is required"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Joins the words back into the line as typed, so a failure shows which call it came from.
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const ToolRun run = RunTlxscan(c.args);
    EXPECT_EQ(run.status, 64);
    const std::string message = c.message;
    // The expected command is the message up to its first colon: "tlxscan list: unexpected ..."
    // gives "tlxscan list", and a message without a command gives plain "tlxscan". A new case must
    // therefore have no colon before that one.
    const std::string command = message.substr(0, message.find(':'));
    // The whole of standard error is compared, so any extra line fails the case. Standard output
    // must stay empty, so that nothing reaches a pipe.
    EXPECT_EQ(run.err, message + "\nRun '" + command + " --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(CliTest, MissingMachineFileExits66) {
  for (const std::string command : {"list", "query", "watch"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, "--machine", "no/such/machine.json"};
    // A query without a layer would stop as a usage error with 64 before the file matters. The
    // words go right behind the command, giving "query controller 0 --machine
    // no/such/machine.json".
    if (command == "query") args.insert(args.begin() + 1, {"controller", "0"});
    const ToolRun run = RunTlxscan(args);
    EXPECT_EQ(run.status, 66);
    EXPECT_THAT(run.err, HasSubstr("no/such/machine.json"));
    EXPECT_EQ(run.out, "");
  }
}

// Whatever a machine file holds, the tool reports where it is wrong and
// exits 65; it never crashes.
TEST(CliTest, InvalidMachineFilesGivePathLineAndColumn) {
  // The cases run from broken syntax (an empty file, a cut-off one) to valid JSON of the wrong
  // shape or range, such as a target id of 999, which does not fit in a byte. The string with a
  // zero byte is built with its length, 16; without it the text would end after 8 characters. The
  // nested brackets try a depth of 100.
  const std::string cases[] = {
      "",
      "{\"ports\": [",
      "{\"ports\": [{\"number\": \"zero\"}]}",
      "{\"platformId\": 2,\n \"ports\": 7}",
      "[1, 2, 3]",
      std::string("{\"ports\"\0\xff\xfe: []}", 16),
      std::string(100, '[') + std::string(100, ']'),
      "{\"ports\": [{\"number\": 0, \"units\": [{\"targetId\": 999}]}]}",
  };
  int index = 0;
  for (const std::string& text : cases) {
    // Cut to 40 characters to keep the trace short; the nested case alone has 200.
    SCOPED_TRACE(text.substr(0, 40));
    // The running number gives each case a file name of its own, which the message is then checked
    // for.
    const std::string path = WriteTempFile("broken" + std::to_string(index++) + ".json", text);
    const ToolRun run = RunTlxscan({"--machine", path});
    EXPECT_EQ(run.status, 65);
    // The colon after the path is where the position begins; the exact line is checked in the JSON
    // test below.
    EXPECT_THAT(run.err, HasSubstr(path + ":"));
    EXPECT_THAT(run.err, HasSubstr("docs/machine-format.md"));
  }
}

TEST(CliTest, JsonEnvelopeCarriesTheError) {
  const std::string path = WriteTempFile("broken.json", "{\n  \"ports\": [\n    {\"number\": }\n");
  const ToolRun run = RunTlxscan({"list", "--json", "--machine", path});
  EXPECT_EQ(run.status, 65);
  const auto document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["json_format_version"], 1);
  EXPECT_EQ(document["command"], "list");
  EXPECT_EQ(document["exit_status"], 65);
  // The key is present but null, as no machine could be loaded.
  EXPECT_TRUE(document["machine"].is_null());
  EXPECT_EQ(document["error"]["path"], path);
  EXPECT_EQ(document["error"]["line"], 3);
  // Only a lower bound, so the test does not depend on the exact character at which the parser
  // gives up.
  EXPECT_GT(document["error"]["column"], 1);
  EXPECT_THAT(document["error"]["message"].get<std::string>(), HasSubstr(path + ":3:"));
}

}  // namespace
}  // namespace tlx::tool::test
