// The long run: a polling agent on the simulated machines of soak_machines.h
// for a number of simulated days. Several threads call every export for one
// unit each every 10 s of simulated time and watch two units; the first
// thread releases the tree (CleanUpScsi) at the start of every day after the
// first. At the end of each day it prints the heap in use, the open handles
// and semaphores, the kept ASPI blocks, the module references and the
// requests and broadcasts of the day, and the longest wait of a query behind
// the library's lock (soak_platform.h).
//
//   tlxscan_soak [--days N] [--threads N] [--machine nt|win98|both] [--tick-us N]
//
// --tick-us gives the system timer a coarse tick of N microseconds (15625 as
// on Windows NT, 55000 as on Windows 95/98/Me): every Sleep and every wait
// that times out then lasts whole ticks, and a query may wait behind the lock
// for one request's time-out and one tick more.
//
// Exit status 0 when every goal the run can check holds: nothing misused and
// no device handle or registry key left open after CleanUpScsi (every run);
// no query waits behind the lock longer than one request may take (runs of
// two days or more); from day 2 on nothing grows (three days or more); a disk
// that starts predicting its failure on day 12 is reported by its record and
// a broadcast (twelve days or more).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aspi/outstanding_srbs.h"
#include "platform/platform.h"
#include "soak_machines.h"
#include "soak_platform.h"
#include "tlxscan.h"

namespace tlx::bench {
namespace {

constexpr std::int64_t kPollSeconds = 10;
constexpr std::uint32_t kSelector = 0;
constexpr std::uint8_t kConditionFailurePredicted = 3;
constexpr std::uint8_t kStatusFailurePredicted = 8;
// Heap that may come and go between two days (the allocator's own slack).
constexpr std::size_t kHeapSlackBytes = 16 * 1024;
// glibc counts the chunks its per-thread caches hold as in use, and what they
// hold depends on which thread freed what last: without them the heap in use
// is what the program holds.
constexpr char kTunables[] = "GLIBC_TUNABLES";
constexpr char kNoThreadCaches[] = "glibc.malloc.tcache_count=0";
// Requests of a day may differ by as much from those of day 2: polls line up
// differently with the day's start, and the failing unit's failures fall on
// other requests every day (a failed INQUIRY or MODE SENSE in the build
// changes what the unit is asked that day).
constexpr double kRequestSlack = 0.10;

struct Options {
  int days = 30;
  int threads = 4;
  bool nt = true;
  bool win98 = true;
  std::uint32_t tickMicroseconds = 0;  // 0: waits last their milliseconds exactly
};

struct DayFigures {
  int day = 0;
  std::size_t heapBytes = 0;
  std::size_t handles = 0;  // open device handles (semaphores not counted)
  std::size_t semaphores = 0;
  std::size_t keptBlocks = 0;
  std::int64_t moduleReferences = 0;
  std::uint64_t requests = 0;
  std::uint64_t broadcasts = 0;
  std::int64_t longestWaitMs = 0;
};

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What the agent's threads share with the day loop.
struct Agent {
  Agent(const SoakMachine& soakMachine, SoakPlatform& seam) : soak(soakMachine), platform(seam) {}

  const SoakMachine& soak;
  SoakPlatform& platform;
  int threads = 1;

  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t round = 0;  // the round the threads are asked to run
  int running = 0;          // threads still in it
  bool cleanUp = false;     // the round starts with CleanUpScsi
  bool stopping = false;

  // The first record of the predicting disk that shows the failure (the
  // first thread writes them, the day loop reads them once it has ended).
  int reportedDay = 0;
  bool broadcastWithReport = false;
  int day = 1;
};

template <typename Query>
std::uint32_t Call(Agent& agent, Query query) {
  agent.platform.BeginQuery();
  const std::uint32_t status = query();
  agent.platform.EndQuery();
  return status;
}

// The watched disk's record; notes the first that shows its failure and
// whether this query posted a broadcast.
void WatchPredicting(Agent& agent) {
  const UnitKey& unit = agent.soak.predicting;
  const std::uint8_t key[4] = {unit.controller, 0, unit.targetId, unit.lun};
  std::uint8_t record[TLXSCAN_LUN_RECORD_SIZE] = {};
  const std::uint64_t before = agent.platform.PostedOnThisThread();
  const std::uint32_t status =
      Call(agent, [&] { return GetScsiLunEx(record, key, 0, TLXSCAN_LUN_RECORD_SIZE, kSelector); });
  const bool posted = agent.platform.PostedOnThisThread() != before;
  if (status != 0 || record[TLXSCAN_LUN_CONDITION_OFFSET] != kConditionFailurePredicted ||
      record[TLXSCAN_LUN_UNIT_STATUS_OFFSET] != kStatusFailurePredicted) {
    return;
  }
  if (agent.reportedDay == 0) {
    agent.reportedDay = agent.day;
    agent.broadcastWithReport = posted;
  }
}

// One round of thread `index`: every export for one unit, in turn over the
// whole tree, and the two watched units.
void RunRound(Agent& agent, int index, std::uint64_t round, bool cleanUp) {
  if (cleanUp) {
    Call(agent, [] {
      CleanUpScsi();
      return 0u;
    });
  }
  const auto& units = agent.soak.units;
  const UnitKey& unit = units[(round * static_cast<std::uint64_t>(agent.threads) +
                               static_cast<std::uint64_t>(index)) %
                              units.size()];
  const std::uint8_t key[4] = {unit.controller, 0, unit.targetId, unit.lun};
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
  Call(agent, [&] { return GetScsiController(record, key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE); });
  Call(agent, [&] {
    return GetScsiControllerEx(record, key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, kSelector);
  });
  Call(agent, [&] { return GetScsiBus(record, key, 0, TLXSCAN_BUS_RECORD_SIZE); });
  Call(agent, [&] { return GetScsiBusEx(record, key, 0, TLXSCAN_BUS_RECORD_SIZE, kSelector); });
  Call(agent, [&] { return GetScsiDevice(record, key, 0, TLXSCAN_DEVICE_RECORD_SIZE); });
  Call(agent,
       [&] { return GetScsiDeviceEx(record, key, 0, TLXSCAN_DEVICE_RECORD_SIZE, kSelector); });
  Call(agent, [&] { return GetScsiLun(record, key, 0, TLXSCAN_LUN_RECORD_SIZE); });
  Call(agent, [&] { return GetScsiLunEx(record, key, 0, TLXSCAN_LUN_RECORD_SIZE, kSelector); });
  Call(agent, [&] { return GetScsiDisk(record, key, 0, TLXSCAN_DISK_RECORD_SIZE); });
  Call(agent, [&] { return GetScsiDiskEx(record, key, 0, TLXSCAN_DISK_RECORD_SIZE, kSelector); });
  if (index == 0) {
    const UnitKey& hung = agent.soak.hung;
    const std::uint8_t hungKey[4] = {hung.controller, 0, hung.targetId, hung.lun};
    Call(agent, [&] {
      return GetScsiLunEx(record, hungKey, TLXSCAN_LUN_UNIT_STATUS_OFFSET, 2, kSelector);
    });
    WatchPredicting(agent);
  }
}

void Worker(Agent& agent, int index) {
  std::uint64_t done = 0;
  for (;;) {
    bool cleanUp = false;
    std::uint64_t round = 0;
    {
      std::unique_lock<std::mutex> lock(agent.mutex);
      agent.changed.wait(lock, [&] { return agent.stopping || agent.round != done; });
      if (agent.stopping) return;
      round = done = agent.round;
      cleanUp = agent.cleanUp && index == 0;
    }
    RunRound(agent, index, round, cleanUp);
    std::lock_guard<std::mutex> lock(agent.mutex);
    if (--agent.running == 0) agent.changed.notify_all();
  }
}

struct RunResult {
  std::vector<DayFigures> days;
  bool passed = true;
};

void Goal(RunResult& result, bool met, const std::string& what) {
  std::printf("  goal %s: %s\n", what.c_str(), met ? "met" : "NOT MET");
  if (!met) result.passed = false;
}

// A goal of the long run that a run of one day reports without judging it.
void LongRunGoal(RunResult& result, const Options& options, bool met, const std::string& what) {
  if (options.days > 1) {
    Goal(result, met, what);
  } else {
    std::printf("  goal %s: %s (judged on runs of more than one day)\n", what.c_str(),
                met ? "met" : "not met");
  }
}

void PrintDay(const DayFigures& d) {
  std::printf(
      "| %3d | %9.1f | %7zu | %10zu | %11zu | %11lld | %9llu | %10llu | %12lld |\n", d.day,
      static_cast<double>(d.heapBytes) / 1024.0, d.handles, d.semaphores, d.keptBlocks,
      static_cast<long long>(d.moduleReferences), static_cast<unsigned long long>(d.requests),
      static_cast<unsigned long long>(d.broadcasts), static_cast<long long>(d.longestWaitMs));
  std::fflush(stdout);
}

// Nothing grows from day 2 on; requests stay within their slack of day 2's.
void CheckFlat(RunResult& result) {
  if (result.days.size() < 3) return;
  const DayFigures& base = result.days[1];
  bool heap = true, handles = true, kept = true, modules = true, requests = true;
  for (std::size_t i = 2; i < result.days.size(); ++i) {
    const DayFigures& d = result.days[i];
    heap = heap && d.heapBytes <= base.heapBytes + kHeapSlackBytes;
    handles = handles && d.handles <= base.handles && d.semaphores <= base.semaphores;
    kept = kept && d.keptBlocks <= base.keptBlocks;
    modules = modules && d.moduleReferences <= base.moduleReferences;
    const double ratio = base.requests == 0
                             ? 1.0
                             : static_cast<double>(d.requests) / static_cast<double>(base.requests);
    requests = requests && ratio >= 1.0 - kRequestSlack && ratio <= 1.0 + kRequestSlack;
  }
  Goal(result, heap, "heap flat from day 2 (16 KiB slack)");
  Goal(result, handles, "open handles and semaphores flat from day 2");
  Goal(result, kept, "kept ASPI blocks flat from day 2");
  Goal(result, modules, "module references flat from day 2");
  Goal(result, requests, "requests per day within 10% of day 2's");
}

RunResult Run(const SoakMachine& soak, const Options& options) {
  RunResult result;
  // Reserved, so that the figures of the days do not show in the heap.
  result.days.reserve(static_cast<std::size_t>(options.days));
  sim::SimOptions simOptions;
  simOptions.quiet = true;
  simOptions.countPostedOnly = true;
  sim::Machine described = soak.machine;
  described.timerTickMicroseconds = options.tickMicroseconds;
  sim::SimMachine machine(std::move(described), simOptions);
  SoakPlatform platform(machine);
  platform::Install(&platform);
  TlxScanProcessAttach();

  Agent agent(soak, platform);
  agent.threads = options.threads;
  std::vector<std::thread> threads;
  for (int i = 0; i < options.threads; ++i) threads.emplace_back(Worker, std::ref(agent), i);

  std::printf("\n%s: %zu units, %d threads, a round every %lld s, timer tick %u us\n",
              soak.name.c_str(), soak.units.size(), options.threads,
              static_cast<long long>(kPollSeconds), options.tickMicroseconds);
  std::printf(
      "| day | heap KiB | handles | semaphores | kept blocks | module refs | requests | "
      "broadcasts | wait ms (max) |\n|---|---|---|---|---|---|---|---|---|\n");
  const std::int64_t start = machine.Clock();
  std::int64_t tickAt = start;
  std::uint64_t served = machine.Served();
  std::uint64_t posted = machine.PostedCount();
  bool handlesBack = true;
  for (int day = 1; day <= options.days; ++day) {
    agent.day = day;
    const std::int64_t dayEnd = start + day * kSecondsPerDay;
    bool firstRound = true;
    while (machine.Clock() < dayEnd) {
      if (machine.Clock() < tickAt) machine.AdvanceClock(tickAt - machine.Clock());
      tickAt += kPollSeconds;
      std::unique_lock<std::mutex> lock(agent.mutex);
      agent.cleanUp = firstRound && day > 1;
      agent.running = options.threads;
      ++agent.round;
      agent.changed.notify_all();
      agent.changed.wait(lock, [&] { return agent.running == 0; });
      firstRound = false;
    }
    DayFigures figures;
    figures.day = day;
    figures.heapBytes = HeapInUse();
    figures.semaphores = machine.OpenSemaphores();
    figures.handles = machine.OpenHandles() - figures.semaphores;
    figures.keptBlocks = TheOutstandingSrbs().Size();
    figures.moduleReferences = machine.ModuleReferences();
    figures.requests = machine.Served() - served;
    figures.broadcasts = machine.PostedCount() - posted;
    figures.longestWaitMs = platform.TakeLongestWaitMs();
    served = machine.Served();
    posted = machine.PostedCount();
    result.days.push_back(figures);
    PrintDay(figures);
  }
  {
    std::lock_guard<std::mutex> lock(agent.mutex);
    agent.stopping = true;
  }
  agent.changed.notify_all();
  for (std::thread& thread : threads) thread.join();

  // After CleanUpScsi the library holds no device handle and no key; a
  // semaphore stays open only with a block the manager may still complete.
  CleanUpScsi();
  handlesBack = machine.OpenHandles() == machine.OpenSemaphores() && machine.OpenKeys() == 0 &&
                machine.OpenSemaphores() <= TheOutstandingSrbs().Size();
  std::printf("after CleanUpScsi: %zu handles open (%zu semaphores), %zu keys, %zu kept blocks\n",
              machine.OpenHandles(), machine.OpenSemaphores(), machine.OpenKeys(),
              TheOutstandingSrbs().Size());
  TlxScanProcessDetach();
  platform::Install(nullptr);

  const std::vector<std::string> misuses = machine.Misuses();
  for (std::size_t i = 0; i < misuses.size() && i < 5; ++i) {
    std::printf("  misuse: %s\n", misuses[i].c_str());
  }
  Goal(result, misuses.empty(), "no handle misused");
  Goal(result, handlesBack, "handles and keys back to baseline after CleanUpScsi");
  std::int64_t longest = 0;
  for (const DayFigures& d : result.days) longest = std::max(longest, d.longestWaitMs);
  const std::int64_t tickMs = (options.tickMicroseconds + 999) / 1000;
  const std::int64_t longestAllowed = soak.requestTimeOutMs + tickMs;
  LongRunGoal(result, options, longest <= longestAllowed,
              "no query waits behind the lock longer than one request's time-out and one "
              "timer tick (" +
                  std::to_string(longestAllowed) + " ms; longest " + std::to_string(longest) +
                  " ms)");
  CheckFlat(result);
  if (options.days >= soak.predictingDay) {
    Goal(result, agent.reportedDay == soak.predictingDay,
         "failure predicted on day " + std::to_string(soak.predictingDay) +
             " shown by the record (first shown on day " + std::to_string(agent.reportedDay) + ")");
    Goal(result, agent.broadcastWithReport, "that record's query broadcast the change");
  }
  return result;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--days" && hasValue) {
      options.days = std::atoi(argv[++i]);
    } else if (arg == "--threads" && hasValue) {
      options.threads = std::atoi(argv[++i]);
    } else if (arg == "--tick-us" && hasValue) {
      options.tickMicroseconds = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--machine" && hasValue) {
      const std::string which = argv[++i];
      options.nt = which == "nt" || which == "both";
      options.win98 = which == "win98" || which == "both";
      if (!options.nt && !options.win98) return false;
    } else {
      return false;
    }
  }
  return options.days >= 1 && options.threads >= 1 && options.threads <= 64;
}

}  // namespace
}  // namespace tlx::bench

int main(int argc, char** argv) {
  // Runs itself again without glibc's per-thread caches (kNoThreadCaches).
  const char* tunables = std::getenv(tlx::bench::kTunables);
  if (tunables == nullptr || std::strstr(tunables, tlx::bench::kNoThreadCaches) == nullptr) {
    std::string value = tlx::bench::kNoThreadCaches;
    if (tunables != nullptr && *tunables != '\0') value = std::string(tunables) + ":" + value;
    setenv(tlx::bench::kTunables, value.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "tlxscan_soak: heap figures include glibc's per-thread caches\n");
  }
  tlx::bench::Options options;
  if (!tlx::bench::ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: tlxscan_soak [--days N] [--threads N] [--machine nt|win98|both] "
                 "[--tick-us N]\n");
    return 2;
  }
  bool passed = true;
  if (options.nt)
    passed = tlx::bench::Run(tlx::bench::MakeSoakNtServer(), options).passed && passed;
  if (options.win98)
    passed = tlx::bench::Run(tlx::bench::MakeSoakWin98(), options).passed && passed;
  std::printf("\n%s\n", passed ? "every goal met" : "a goal was NOT met");
  return passed ? 0 : 1;
}
