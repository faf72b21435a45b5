// Discovery: the platform requests of a tree build, counted from the
// simulator's log beside the count the algorithms give, and the CPU time of
// a build on a large machine whose simulator answers every request at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench_machines.h"
#include "bench_registry.h"
#include "request_model.h"
#include "sim_machine.h"
#include "tlxscan.h"

namespace tlx::bench {
namespace {

// Ports, targets per port, logical units per target, disks (physical
// drives) and volumes.
const TreeShape kCountedShapes[] = {
    {1, 1, 1, 0, 0},  {1, 1, 1, 1, 0},   {1, 1, 1, 1, 1},    {2, 1, 1, 2, 0},   {4, 1, 1, 4, 0},
    {1, 4, 1, 4, 0},  {1, 1, 4, 4, 0},   {1, 4, 2, 0, 0},    {1, 2, 4, 4, 4},   {4, 2, 2, 8, 4},
    {8, 1, 8, 32, 8}, {8, 1, 8, 32, 24}, {16, 1, 8, 32, 24}, {16, 1, 8, 64, 0}, {16, 1, 8, 64, 24},
};

// 16 ports with one target of 8 logical units each (a port's inquiry data
// must fit the 512-byte buffer the library reads them into), 64 of the units
// disks, and 24 volumes.
const TreeShape kLargeMachine{16, 1, 8, 64, 24};

std::string ShapeName(const TreeShape& s) {
  return "/ports:" + std::to_string(s.ports) + "/targets:" + std::to_string(s.targets) +
         "/luns:" + std::to_string(s.luns) + "/drives:" + std::to_string(s.disks) +
         "/volumes:" + std::to_string(s.volumes);
}

void CountBuildRequests(benchmark::State& state, const TreeShape& shape) {
  ReleaseSharedLibrary();
  const BuildRequests model = ExpectedBuildRequests(shape);
  std::size_t counted = 0;
  std::size_t opens = 0;
  std::size_t controls = 0;
  bool clean = true;
  for (auto _ : state) {
    sim::SimMachine machine(MakeMachine(shape));
    const sim::ScopedMachine installed(machine);
    TlxScanProcessAttach();
    machine.ClearLog();
    BuildTree();
    counted = machine.Log().size();
    opens = machine.Count("CreateFileA");
    controls = machine.Count("DeviceIoControl");
    clean =
        clean && machine.Misuses().empty() && machine.OpenHandles() == 0 && machine.OpenKeys() == 0;
    TlxScanProcessDetach();
  }
  if (!clean) state.SkipWithError("the build misused or leaked a handle or key");
  state.counters["units"] = shape.Units();
  state.counters["requests"] = static_cast<double>(counted);
  state.counters["model"] = static_cast<double>(model.Total());
  state.counters["opens"] = static_cast<double>(opens);
  state.counters["ioctls"] = static_cast<double>(controls);
  state.counters["drive_search"] = static_cast<double>(model.driveSearch);
  state.counters["drive_letters"] = static_cast<double>(model.driveLetters);
  const BuildRequests before = ExpectedBuildRequests(shape, false);
  state.counters["model_before"] = static_cast<double>(before.Total());
  state.counters["drive_search_before"] = static_cast<double>(before.driveSearch);
  state.counters["drive_letters_before"] = static_cast<double>(before.driveLetters);
}

// Each iteration builds the tree of a fresh machine; making the machine and
// releasing the tree are not timed.
void TimeBuild(benchmark::State& state, const TreeShape& shape) {
  ReleaseSharedLibrary();
  const sim::Machine description = MakeMachine(shape);
  TlxScanProcessAttach();
  std::size_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = std::make_unique<sim::SimMachine>(description, QuietSimulator());
    platform::Install(machine.get());
    const std::uint64_t before = machine->Served();
    state.ResumeTiming();

    BuildTree();

    state.PauseTiming();
    requests = static_cast<std::size_t>(machine->Served() - before);
    CleanUpScsi();
    platform::Install(nullptr);
    machine.reset();
    state.ResumeTiming();
  }
  TlxScanProcessDetach();
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["model"] = static_cast<double>(ExpectedBuildRequests(shape).Total());
  state.counters["model_before"] = static_cast<double>(ExpectedBuildRequests(shape, false).Total());
  state.counters["per_request"] = benchmark::Counter(
      static_cast<double>(requests),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void RegisterDiscoveryBenchmarks() {
  for (const TreeShape& shape : kCountedShapes) {
    benchmark::RegisterBenchmark(("Discovery/Requests" + ShapeName(shape)).c_str(),
                                 CountBuildRequests, shape)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark(("Discovery/BuildTime" + ShapeName(kLargeMachine)).c_str(),
                               TimeBuild, kLargeMachine)
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", MinOfRepetitions);
}

}  // namespace tlx::bench
