// The floor every query figure is read against: what the cheapest possible
// query pays anyway. An uncontended enter and leave of the registry lock's
// critical section, one time() through the platform seam of an installed
// simulated machine, and a copy of one whole LunRecord (121 bytes). It is
// measured first and once more at the end of the run (BM_FloorAtEnd), so that
// a slow start of the process does not pass for the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "bench_registry.h"
#include "platform/critical_section.h"
#include "platform/platform.h"
#include "sim_machine.h"
#include "tlxscan.h"

namespace tlx::bench {
namespace {

constexpr std::size_t kCopySize = TLXSCAN_LUN_RECORD_SIZE;

void BM_Floor(benchmark::State& state) {
  sim::SimMachine machine;
  const sim::ScopedMachine installed(machine);
  platform::CriticalSection lock;
  std::uint8_t from[kCopySize] = {1};
  std::uint8_t to[kCopySize];
  for (auto _ : state) {
    lock.Enter();
    std::int64_t now = platform::Current().Time();
    benchmark::DoNotOptimize(now);
    benchmark::DoNotOptimize(from);
    std::memcpy(to, from, kCopySize);
    benchmark::DoNotOptimize(to);
    lock.Leave();
  }
}
BENCHMARK(BM_Floor)->ComputeStatistics("min", MinOfRepetitions);

// The same with the C run-time clock in place of the simulator's.
void BM_FloorCRuntimeTime(benchmark::State& state) {
  platform::CriticalSection lock;
  std::uint8_t from[kCopySize] = {1};
  std::uint8_t to[kCopySize];
  for (auto _ : state) {
    lock.Enter();
    std::time_t now = std::time(nullptr);
    benchmark::DoNotOptimize(now);
    benchmark::DoNotOptimize(from);
    std::memcpy(to, from, kCopySize);
    benchmark::DoNotOptimize(to);
    lock.Leave();
  }
}
BENCHMARK(BM_FloorCRuntimeTime)->ComputeStatistics("min", MinOfRepetitions);

// The parts on their own.
void BM_FloorLock(benchmark::State& state) {
  platform::CriticalSection lock;
  for (auto _ : state) {
    lock.Enter();
    benchmark::ClobberMemory();
    lock.Leave();
  }
}
BENCHMARK(BM_FloorLock)->ComputeStatistics("min", MinOfRepetitions);

void BM_FloorSimulatorTime(benchmark::State& state) {
  sim::SimMachine machine;
  const sim::ScopedMachine installed(machine);
  for (auto _ : state) {
    std::int64_t now = platform::Current().Time();
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_FloorSimulatorTime)->ComputeStatistics("min", MinOfRepetitions);

void BM_FloorCRuntimeTimeAlone(benchmark::State& state) {
  for (auto _ : state) {
    std::time_t now = std::time(nullptr);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_FloorCRuntimeTimeAlone)->ComputeStatistics("min", MinOfRepetitions);

void BM_FloorCopy121(benchmark::State& state) {
  std::uint8_t from[kCopySize] = {1};
  std::uint8_t to[kCopySize];
  for (auto _ : state) {
    benchmark::DoNotOptimize(from);
    std::memcpy(to, from, kCopySize);
    benchmark::DoNotOptimize(to);
  }
}
BENCHMARK(BM_FloorCopy121)->ComputeStatistics("min", MinOfRepetitions);

}  // namespace

void RegisterClosingFloor() {
  benchmark::RegisterBenchmark("BM_FloorAtEnd", BM_Floor)
      ->ComputeStatistics("min", MinOfRepetitions);
}

}  // namespace tlx::bench
