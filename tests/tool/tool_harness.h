// Runs the tlxscan tool in process for the tool's tests. Every test runs in
// the source folder, so that machine and scenario paths are those a user
// types in a fresh clone ("examples/nt-server.json").
#ifndef TLXSCAN_TESTS_TOOL_TOOL_HARNESS_H
#define TLXSCAN_TESTS_TOOL_TOOL_HARNESS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tool.h"

namespace tlx::tool::test {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

ToolRun RunTlxscan(const std::vector<std::string>& args);
ToolRun RunTlxscan(const std::vector<std::string>& args, const Environment& environment);

// A clock that only moves when the tool sleeps: every run is reproducible.
struct FakeClock {
  std::int64_t nowMs = 1700000000000;  // 2023-11-14T22:13:20Z
  std::int64_t interruptAfterMs = -1;  // the user presses Ctrl-C then; -1 never
  Environment Make();
};

// A file under the test's temporary folder with `text` in it; its path.
std::string WriteTempFile(const std::string& name, const std::string& text);
std::string ReadFile(const std::string& path);

// Compares `actual` with tests/tool/golden/NAME, or rewrites that file when
// TLXSCAN_UPDATE_GOLDEN is set (review the difference before committing it).
void ExpectGolden(const std::string& name, const std::string& actual);

// The calls of one thread, in their order: the ASPI manager's thread
// (`manager`), which releases a request's semaphore, or the library's, which
// makes every other call. The two threads' calls have no order between them:
// a release may come before or after the wait it ends begins.
template <typename Call>
std::vector<Call> OneThreadsCalls(const std::vector<Call>& calls, bool manager) {
  std::vector<Call> mine;
  for (const Call& call : calls) {
    if ((call.api == "ReleaseSemaphore") == manager) mine.push_back(call);
  }
  return mine;
}

}  // namespace tlx::tool::test

#endif  // TLXSCAN_TESTS_TOOL_TOOL_HARNESS_H
