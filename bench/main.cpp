// The benchmark program: the floor, the cached queries and discovery in one
// run. The run's context records how busy the machine was when it started
// and when it ended (the load averages of /proc/loadavg).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <string>

#include "bench_machines.h"
#include "bench_registry.h"

namespace {

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(file >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("load_average_at_start", LoadAverage());
  tlx::bench::RegisterQueryBenchmarks();
  tlx::bench::RegisterDiscoveryBenchmarks();
  tlx::bench::RegisterAspiDiscoveryBenchmarks();
  tlx::bench::RegisterClosingFloor();
  benchmark::RunSpecifiedBenchmarks();
  tlx::bench::ReleaseSharedLibrary();
  // The context is written before the first benchmark; the end goes to stderr.
  std::cerr << "load average at end: " << LoadAverage() << "\n";
  benchmark::Shutdown();
  return 0;
}
