// Discovery on Windows 98: the requests of an ASPI tree build by kind,
// counted from the simulator's log beside the counts the algorithms give,
// and the CPU time of a build on a large machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "aspi_request_model.h"
#include "bench_machines.h"
#include "bench_registry.h"
#include "sim_machine.h"
#include "tlxscan.h"

namespace tlx::bench {
namespace {

// Host adapters, targets per adapter, LUNs per target, disks and drive
// letters.
TreeShape Aspi(int adapters, int targets, int luns, int disks, int letters) {
  TreeShape shape{adapters, targets, luns, disks, letters};
  shape.aspi = true;
  return shape;
}

const TreeShape kCountedShapes[] = {
    Aspi(1, 1, 1, 0, 0),    Aspi(1, 1, 1, 1, 0), Aspi(1, 1, 1, 1, 1),  Aspi(2, 1, 1, 2, 2),
    Aspi(1, 4, 1, 4, 0),    Aspi(1, 1, 4, 4, 4), Aspi(1, 4, 2, 0, 0),  Aspi(1, 16, 1, 8, 4),
    Aspi(1, 2, 16, 8, 4),   Aspi(4, 2, 2, 8, 4), Aspi(8, 1, 8, 32, 8), Aspi(16, 1, 8, 64, 0),
    Aspi(16, 1, 8, 64, 24),
};

// The NT large machine's shape: 16 adapters with one target of 8 LUNs each,
// 64 disks, 24 drive letters.
const TreeShape kLargeMachine = Aspi(16, 1, 8, 64, 24);

std::string ShapeName(const TreeShape& s) {
  return "/adapters:" + std::to_string(s.ports) + "/targets:" + std::to_string(s.targets) +
         "/luns:" + std::to_string(s.luns) + "/disks:" + std::to_string(s.disks) +
         "/letters:" + std::to_string(s.volumes);
}

std::uint64_t Of(const RequestKinds& kinds, const std::string& kind) {
  const auto found = kinds.find(kind);
  return found == kinds.end() ? 0 : found->second;
}

std::uint64_t Executes(const RequestKinds& kinds) {
  std::uint64_t n = 0;
  for (const auto& [kind, count] : kinds) {
    if (kind.rfind("SC_EXEC_SCSI_CMD", 0) == 0) n += count;
  }
  return n;
}

void CountBuildRequests(benchmark::State& state, const TreeShape& shape) {
  ReleaseSharedLibrary();
  const RequestKinds model = ExpectedAspiBuildRequests(shape);
  RequestKinds counted;
  bool clean = true;
  for (auto _ : state) {
    sim::SimMachine machine(MakeMachine(shape));
    const sim::ScopedMachine installed(machine);
    TlxScanProcessAttach();
    machine.ClearLog();
    BuildTree();
    counted = KindsOf(machine.Log());
    clean =
        clean && machine.Misuses().empty() && machine.OpenHandles() == 0 && machine.OpenKeys() == 0;
    TlxScanProcessDetach();
  }
  if (!clean) state.SkipWithError("the build misused or leaked a handle or key");
  // Every kind that differs, for whoever reads the run.
  for (const auto& [kind, n] : counted) {
    if (Of(model, kind) != n)
      std::cerr << kind << ": counted " << n << ", model " << Of(model, kind) << "\n";
  }
  for (const auto& [kind, n] : model) {
    if (counted.count(kind) == 0) std::cerr << kind << ": counted 0, model " << n << "\n";
  }
  state.counters["units"] = shape.Units();
  state.counters["requests"] = static_cast<double>(TotalOf(counted));
  state.counters["model"] = static_cast<double>(TotalOf(model));
  state.counters["kinds_equal"] = counted == model ? 1 : 0;
  state.counters["ha_inquiry"] = static_cast<double>(Of(counted, "SC_HA_INQUIRY"));
  state.counters["dev_type"] = static_cast<double>(Of(counted, "SC_GET_DEV_TYPE"));
  state.counters["exec"] = static_cast<double>(Executes(counted));
  state.counters["disk_info"] = static_cast<double>(Of(counted, "SC_GET_DISK_INFO"));
  state.counters["vwin32"] = static_cast<double>(
      Of(counted, "CreateFileA VWIN32") + Of(counted, "GetLogicalDrives") +
      Of(counted, "DeviceIoControl VWIN32") + Of(counted, "CloseHandle VWIN32"));
  state.counters["load_library"] = static_cast<double>(Of(counted, "LoadLibraryA"));
  state.counters["get_proc"] = static_cast<double>(Of(counted, "GetProcAddress"));
  state.counters["semaphore"] = static_cast<double>(
      Of(counted, "CreateSemaphoreA") + Of(counted, "ReleaseSemaphore") +
      Of(counted, "WaitForSingleObject") + Of(counted, "CloseHandle semaphore"));
}

// Each iteration builds the tree of a fresh machine whose manager completes
// every posted request before SendASPI32Command returns (no thread switch);
// making the machine and releasing the tree are not timed.
void TimeBuild(benchmark::State& state, const TreeShape& shape) {
  ReleaseSharedLibrary();
  const sim::Machine description = MakeMachine(shape);
  sim::SimOptions options = QuietSimulator();
  options.postAtOnce = true;
  std::size_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = std::make_unique<sim::SimMachine>(description, options);
    platform::Install(machine.get());
    // The library keeps the ASPI module of the machine it was attached on.
    TlxScanProcessAttach();
    const std::uint64_t before = machine->Served();
    state.ResumeTiming();

    BuildTree();

    state.PauseTiming();
    requests = static_cast<std::size_t>(machine->Served() - before);
    TlxScanProcessDetach();
    platform::Install(nullptr);
    machine.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["model"] = static_cast<double>(TotalOf(ExpectedAspiBuildRequests(shape)));
  state.counters["per_request"] = benchmark::Counter(
      static_cast<double>(requests),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void RegisterAspiDiscoveryBenchmarks() {
  for (const TreeShape& shape : kCountedShapes) {
    benchmark::RegisterBenchmark(("Discovery/AspiRequests" + ShapeName(shape)).c_str(),
                                 CountBuildRequests, shape)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark(("Discovery/AspiBuildTime" + ShapeName(kLargeMachine)).c_str(),
                               TimeBuild, kLargeMachine)
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", MinOfRepetitions);
}

}  // namespace tlx::bench
