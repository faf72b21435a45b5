/*
 * Runs the tool inside the test process and hands back its exit status and both output streams as
 * strings. The tool reaches time and interruption only through the Environment it is given, so a
 * run without one gets a fresh FakeClock. Before the first test the process moves to the source
 * folder, which relative paths in the tests depend on. Golden comparison replaces the version on
 * both writing and comparing, so a file and the output it is held against have the same form.
 */
#include "tool_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace tlx::tool::test {
namespace {

class SourceFolder : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(chdir(TLXSCAN_SOURCE_DIR), 0) << TLXSCAN_SOURCE_DIR; }
};

// Registered during static initialisation; googletest owns the object and deletes it.
const ::testing::Environment* const kSourceFolder =
    ::testing::AddGlobalTestEnvironment(new SourceFolder);

// The tool's version is the project's; goldens hold a placeholder instead, so
// that a new version needs no new goldens.
std::string WithoutVersion(const std::string& text) {
  static const std::regex version(R"("version": "[^"]*")");
  return std::regex_replace(text, version, R"("version": "VERSION")");
}

}  // namespace

ToolRun RunTlxscan(const std::vector<std::string>& args, const Environment& environment) {
  std::ostringstream out, err;
  ToolRun run;
  run.status = RunTool(args, out, err, environment);
  run.out = out.str();
  run.err = err.str();
  return run;
}

ToolRun RunTlxscan(const std::vector<std::string>& args) {
  FakeClock clock;
  return RunTlxscan(args, clock.Make());
}

// The functions hold a pointer to this clock, so it must outlive the Environment. Interruption is
// timed from this call, not from the clock's initial value.
Environment FakeClock::Make() {
  Environment environment;
  environment.nowMs = [this] { return nowMs; };
  // A sleep of zero still moves the clock by 1 ms, so a loop that polls until a deadline comes to
  // an end.
  environment.sleepMs = [this](std::int64_t ms) { nowMs += ms > 0 ? ms : 1; };
  const std::int64_t start = nowMs;
  environment.interrupted = [this, start] {
    return interruptAfterMs >= 0 && nowMs - start >= interruptAfterMs;
  };
  return environment;
}

std::string WriteTempFile(const std::string& name, const std::string& text) {
  // The process id keeps test programs of several builds apart.
  const std::string path =
      ::testing::TempDir() + "tlxscan_tool_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(TLXSCAN_SOURCE_DIR) + "/tests/tool/golden/" + name;
  const std::string normalised = WithoutVersion(actual);
  if (std::getenv("TLXSCAN_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << normalised;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(in) << path << " is missing; run with TLXSCAN_UPDATE_GOLDEN=1 to write it";
  EXPECT_EQ(ReadFile(path), normalised) << "output differs from " << path
                                        << "; if the change is right, run with "
                                           "TLXSCAN_UPDATE_GOLDEN=1 and review the diff";
}

}  // namespace tlx::tool::test
