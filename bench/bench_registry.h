// The benchmarks registered at run time, by the program's main.
#ifndef TLXSCAN_BENCH_BENCH_REGISTRY_H
#define TLXSCAN_BENCH_BENCH_REGISTRY_H

namespace tlx::bench {

void RegisterQueryBenchmarks();
void RegisterDiscoveryBenchmarks();

}  // namespace tlx::bench

#endif  // TLXSCAN_BENCH_BENCH_REGISTRY_H
