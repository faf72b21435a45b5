// The fault sweep: on a representative machine, every single platform request
// of a tree build and a round of queries fails in turn, and every single reply
// is cut short in turn. Each run must end with a tree that answers every query
// with a documented status, no handle or key left open and no misuse; a
// crash, a leak (under LeakSanitizer) or a hang fails the program itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "faults/record_walk.h"
#include "machine_file.h"
#include "sim_machine.h"
#include "support/sim_library.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

// Past every cache life (30 seconds unless the registry says otherwise).
constexpr std::int64_t kPastCacheLives = 31;

// A round takes milliseconds; one that has not ended after this long hangs.
constexpr auto kRoundTimeLimit = std::chrono::seconds(60);

// Ends the program with a message when a round does not end in time, so that
// a hang shows as what it is rather than as a timeout of the whole program.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          while (!stop_) {
            const std::uint64_t seen = rounds_;
            if (!woken_.wait_for(lock, kRoundTimeLimit, [&] { return stop_ || rounds_ != seen; })) {
              std::fprintf(stderr, "fault sweep: a round did not end within %lld seconds\n",
                           static_cast<long long>(kRoundTimeLimit.count()));
              std::abort();
            }
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    woken_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void RoundEnded() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++rounds_;
    }
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  std::uint64_t rounds_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

sim::Machine Example(const std::string& name) {
  const std::filesystem::path examples = std::filesystem::path(TLXSCAN_SOURCE_DIR) / "examples";
  sim::MachineFileResult loaded = sim::LoadMachineFile((examples / name).string());
  EXPECT_TRUE(loaded) << loaded.error.ToString();
  return loaded ? *loaded.machine : sim::Machine{};
}

struct RoundResult {
  std::vector<sim::Request> log;
  std::vector<std::string> problems;
};

// Attach, build the tree and read every record, let the caches expire and
// read everything again (the status and size polls), clean up, build and read
// once more, clean up and detach.
RoundResult RunRound(const sim::Machine& machine, Watchdog& watchdog) {
  RoundResult result;
  auto collect = [&result](std::vector<std::string> found, const char* when) {
    for (std::string& problem : found) result.problems.push_back(when + (": " + problem));
  };
  {
    SimulatedLibrary library(machine);
    collect(WalkAllRecords(), "first walk");
    library.machine().AdvanceClock(kPastCacheLives);
    collect(WalkAllRecords(), "after the caches expired");
    CleanUpScsi();
    collect(ResourceProblems(library.machine()), "after CleanUpScsi");
    collect(WalkAllRecords(), "after the rebuild");
    CleanUpScsi();
    collect(ResourceProblems(library.machine()), "after the second CleanUpScsi");
    result.log = library.machine().Log();
  }
  watchdog.RoundEnded();
  return result;
}

// The requests that return bytes the library parses.
bool HasReply(const sim::Request& request) {
  return request.api == "DeviceIoControl" || request.api == "RegQueryValueExA" ||
         request.api == "SendASPI32Command";
}

// Where each reply is cut: nothing left, one byte, half, one byte short.
std::vector<std::uint32_t> CutPoints(const sim::Request& request) {
  const std::uint32_t size = request.outSize != 0 ? request.outSize : 8;
  std::set<std::uint32_t> points = {0, 1, size / 2, size - 1};
  return {points.begin(), points.end()};
}

std::string Describe(const sim::Request& request) {
  return "request " + std::to_string(request.sequence) + " " + request.api + " " + request.target +
         " code 0x" + [&] {
           char text[16];
           std::snprintf(text, sizeof(text), "%x", request.code);
           return std::string(text);
         }();
}

class FaultSweep : public ::testing::TestWithParam<const char*> {
 protected:
  RoundResult RunRound(const sim::Machine& machine) { return test::RunRound(machine, watchdog_); }

 private:
  Watchdog watchdog_;
};

TEST_P(FaultSweep, EveryRequestFailsInTurn) {
  const sim::Machine machine = Example(GetParam());
  const RoundResult clean = RunRound(machine);
  ASSERT_TRUE(clean.problems.empty()) << clean.problems.front();
  ASSERT_FALSE(clean.log.empty());
  RecordProperty("requests", static_cast<int>(clean.log.size()));
  for (const sim::Request& request : clean.log) {
    sim::Machine faulted = machine;
    sim::Fault fault;
    fault.sequence = request.sequence;
    faulted.faults.push_back(fault);
    const RoundResult result = RunRound(faulted);
    ASSERT_TRUE(result.problems.empty())
        << "failing " << Describe(request) << ": " << result.problems.front();
  }
}

TEST_P(FaultSweep, EveryReplyIsCutShortInTurn) {
  const sim::Machine machine = Example(GetParam());
  const RoundResult clean = RunRound(machine);
  ASSERT_TRUE(clean.problems.empty()) << clean.problems.front();
  if (std::none_of(clean.log.begin(), clean.log.end(), HasReply)) {
    GTEST_SKIP() << "the library sends this machine no request with a reply";
  }
  std::size_t cut = 0;
  for (const sim::Request& request : clean.log) {
    if (!HasReply(request)) continue;
    for (const std::uint32_t left : CutPoints(request)) {
      sim::Machine faulted = machine;
      sim::Fault fault;
      fault.sequence = request.sequence;
      fault.truncate = true;
      fault.truncateTo = left;
      faulted.faults.push_back(fault);
      const RoundResult result = RunRound(faulted);
      ASSERT_TRUE(result.problems.empty()) << "cutting " << Describe(request) << " to " << left
                                           << " bytes: " << result.problems.front();
      ++cut;
    }
  }
  RecordProperty("cuts", static_cast<int>(cut));
  EXPECT_GT(cut, 0u);
}

INSTANTIATE_TEST_SUITE_P(Examples, FaultSweep,
                         ::testing::Values("nt-server.json", "win98-aspi.json",
                                           "malformed-inquiry.json"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace tlx::test
