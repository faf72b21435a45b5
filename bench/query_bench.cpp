// Cached queries: the exports on a built tree while every unit-status and
// disk-size cache is valid, so that a query only walks the tree, reads the
// clock and writes its fields. Each run checks afterwards that no request
// reached the simulated hardware while it was timed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_machines.h"
#include "bench_registry.h"
#include "tlxscan.h"

namespace tlx::bench {
namespace {

using Export = std::uint32_t (*)(std::uint8_t*, const std::uint8_t*, std::uint32_t, std::uint32_t,
                                 std::uint32_t);

struct Slice {
  const char* name;
  std::uint32_t offset;
  std::uint32_t length;
};

using Key = std::array<std::uint8_t, 4>;

// Trees of 1 to 256 logical units, at most 8 on a port (a port's inquiry
// data must fit the 512-byte buffer the library reads them into), half of
// them disks.
const TreeShape kTrees[] = {
    {1, 1, 1, 1, 0}, {1, 1, 4, 2, 0}, {2, 2, 4, 8, 0}, {8, 2, 4, 32, 0}, {32, 2, 4, 128, 0},
};

// The timed loop on its own, so that a profiler can be told to look at it
// alone (valgrind --tool=callgrind --toggle-collect='*TimedQueries*').
__attribute__((noinline)) void TimedQueries(benchmark::State& state, Export query, const Key& key,
                                            const Slice& slice, std::uint8_t* record) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(query(record, key.data(), slice.offset, slice.length, 0));
    benchmark::ClobberMemory();
  }
}

void RunQuery(benchmark::State& state, const TreeShape& shape, Clock clock, Export query,
              const Key& key, const Slice& slice) {
  LoadedLibrary& library = SharedLibrary(shape, clock);
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE] = {};
  // The first query may broadcast a Condition it reports for the first time.
  if (query(record, key.data(), slice.offset, slice.length, 0) != TLXSCAN_QUERY_OK) {
    state.SkipWithError("the query did not answer");
    return;
  }
  const std::uint64_t served = library.machine().Served();
  TimedQueries(state, query, key, slice, record);
  if (library.machine().Served() != served) {
    state.SkipWithError("the query reached the hardware: a cache was not valid");
  }
  state.counters["units"] = shape.Units();
}

// Keys of the last node of each layer: the longest lookups.
Key LastController(const TreeShape& s) {
  return {static_cast<std::uint8_t>(s.ports - 1)};
}
Key LastDevice(const TreeShape& s) {
  return {static_cast<std::uint8_t>(s.ports - 1), 0, static_cast<std::uint8_t>(s.targets - 1)};
}
Key LastUnit(const TreeShape& s) {
  return {static_cast<std::uint8_t>(s.ports - 1), 0, static_cast<std::uint8_t>(s.targets - 1),
          static_cast<std::uint8_t>(s.luns - 1)};
}
Key LastDisk(const TreeShape& s) {
  const int disks = LayoutOf(s).disksOnPort.back();
  return {static_cast<std::uint8_t>(s.ports - 1), 0,
          static_cast<std::uint8_t>((disks - 1) / s.luns),
          static_cast<std::uint8_t>((disks - 1) % s.luns)};
}

struct Layer {
  const char* name;
  Export query;
  Key (*key)(const TreeShape&);
  std::vector<Slice> slices;
};

const Layer kLayers[] = {
    {"GetScsiLunEx",
     GetScsiLunEx,
     LastUnit,
     {{"record", 0, TLXSCAN_LUN_RECORD_SIZE},
      {"UnitStatus", TLXSCAN_LUN_UNIT_STATUS_OFFSET, TLXSCAN_LUN_UNIT_STATUS_WIDTH},
      {"Condition", TLXSCAN_LUN_CONDITION_OFFSET, TLXSCAN_LUN_CONDITION_WIDTH},
      {"VendorId", TLXSCAN_LUN_VENDOR_ID_OFFSET, TLXSCAN_LUN_VENDOR_ID_WIDTH},
      {"SerialNumber", TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH}}},
    {"GetScsiDiskEx",
     GetScsiDiskEx,
     LastDisk,
     {{"record", 0, TLXSCAN_DISK_RECORD_SIZE},
      {"UnitStatus", TLXSCAN_DISK_UNIT_STATUS_OFFSET, TLXSCAN_DISK_UNIT_STATUS_WIDTH},
      {"Size", TLXSCAN_DISK_SIZE_OFFSET, TLXSCAN_DISK_SIZE_WIDTH},
      {"DriveLetters", TLXSCAN_DISK_DRIVE_LETTERS_OFFSET, TLXSCAN_DISK_DRIVE_LETTERS_WIDTH}}},
    {"GetScsiDeviceEx",
     GetScsiDeviceEx,
     LastDevice,
     {{"record", 0, TLXSCAN_DEVICE_RECORD_SIZE},
      {"Status", TLXSCAN_DEVICE_STATUS_OFFSET, TLXSCAN_DEVICE_STATUS_WIDTH},
      {"Condition", TLXSCAN_DEVICE_CONDITION_OFFSET, TLXSCAN_DEVICE_CONDITION_WIDTH}}},
    {"GetScsiBusEx",
     GetScsiBusEx,
     LastController,
     {{"record", 0, TLXSCAN_BUS_RECORD_SIZE},
      {"InitiatorId", TLXSCAN_BUS_INITIATOR_ID_OFFSET, TLXSCAN_BUS_INITIATOR_ID_WIDTH}}},
    {"GetScsiControllerEx",
     GetScsiControllerEx,
     LastController,
     {{"record", 0, TLXSCAN_CONTROLLER_RECORD_SIZE},
      {"Condition", TLXSCAN_CONTROLLER_CONDITION_OFFSET, TLXSCAN_CONTROLLER_CONDITION_WIDTH},
      {"DriverName", TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH}}},
};

// The Condition of every controller of the tree in turn: one poll of the
// whole machine, which rolls every unit up once.
void RunAllConditions(benchmark::State& state, const TreeShape& shape) {
  LoadedLibrary& library = SharedLibrary(shape, Clock::kSimulator);
  std::uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE] = {};
  for (int port = 0; port < shape.ports; ++port) {
    const std::uint8_t key = static_cast<std::uint8_t>(port);
    GetScsiControllerEx(record, &key, 0, 1, 0);
  }
  const std::uint64_t served = library.machine().Served();
  for (auto _ : state) {
    for (int port = 0; port < shape.ports; ++port) {
      const std::uint8_t key = static_cast<std::uint8_t>(port);
      benchmark::DoNotOptimize(GetScsiControllerEx(record, &key, 0, 1, 0));
    }
    benchmark::ClobberMemory();
  }
  if (library.machine().Served() != served) {
    state.SkipWithError("the query reached the hardware: a cache was not valid");
  }
  state.counters["units"] = shape.Units();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * shape.Units());
}

std::string ClockName(Clock clock) {
  return clock == Clock::kSimulator ? "sim" : "crt";
}

}  // namespace

void RegisterQueryBenchmarks() {
  // By tree, so that each tree is built once for all its queries.
  for (const TreeShape& tree : kTrees) {
    const std::string units = "/units:" + std::to_string(tree.Units());
    for (const Layer& layer : kLayers) {
      for (const Slice& slice : layer.slices) {
        const Key key = layer.key(tree);
        const std::string name = std::string("Query/") + layer.name + "/" + slice.name + units;
        benchmark::RegisterBenchmark(name.c_str(), RunQuery, tree, Clock::kSimulator, layer.query,
                                     key, slice)
            ->ComputeStatistics("min", MinOfRepetitions);
      }
    }
    benchmark::RegisterBenchmark(("Query/AllControllerConditions" + units).c_str(),
                                 RunAllConditions, tree)
        ->ComputeStatistics("min", MinOfRepetitions);
  }

  // One controller with 1 to 8 logical units below it, through the
  // simulator's clock and through the C run-time clock: the cost of the
  // roll-up per unit.
  const Slice condition{"Condition", TLXSCAN_CONTROLLER_CONDITION_OFFSET,
                        TLXSCAN_CONTROLLER_CONDITION_WIDTH};
  const Slice lunRecord{"record", 0, TLXSCAN_LUN_RECORD_SIZE};
  for (const Clock clock : {Clock::kSimulator, Clock::kCRuntime}) {
    for (const int units : {1, 2, 4, 8}) {
      TreeShape shape{1, 1, units, units, 0};
      shape.longCacheLives = clock == Clock::kCRuntime;
      const std::string suffix = "/clock:" + ClockName(clock) + "/units:" + std::to_string(units);
      benchmark::RegisterBenchmark(("RollUp/GetScsiControllerEx/Condition" + suffix).c_str(),
                                   RunQuery, shape, clock, GetScsiControllerEx, Key{0}, condition)
          ->ComputeStatistics("min", MinOfRepetitions);
      if (units == 8) {
        benchmark::RegisterBenchmark(("RollUp/GetScsiLunEx/record" + suffix).c_str(), RunQuery,
                                     shape, clock, GetScsiLunEx, LastUnit(shape), lunRecord)
            ->ComputeStatistics("min", MinOfRepetitions);
      }
    }
  }
}

}  // namespace tlx::bench
