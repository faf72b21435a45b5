// The benchmarks registered at run time, by the program's main.
#ifndef TLXSCAN_BENCH_BENCH_REGISTRY_H
#define TLXSCAN_BENCH_BENCH_REGISTRY_H

#include <algorithm>
#include <vector>

namespace tlx::bench {

// The least of the repetitions: on a busy machine other work only ever adds
// time, so the minimum is the figure least disturbed by it.
inline double MinOfRepetitions(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void RegisterQueryBenchmarks();
// The floor once more, after every other benchmark.
void RegisterClosingFloor();
void RegisterDiscoveryBenchmarks();
// The same on Windows 98 (ASPI for Win32).
void RegisterAspiDiscoveryBenchmarks();

}  // namespace tlx::bench

#endif  // TLXSCAN_BENCH_BENCH_REGISTRY_H
