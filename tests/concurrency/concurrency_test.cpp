// Every export from several threads at once, with random keys, offsets,
// lengths and selectors, while another thread releases the tree in a loop and
// a third moves the clock so that the status and size caches expire. Run
// under ThreadSanitizer it proves the absence of data races and deadlocks;
// in any build it checks that every byte a query writes is the byte a
// single-threaded query of the same record writes (no torn fields).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "machine_file.h"
#include "sim_machine.h"
#include "support/sim_library.h"
#include "tlxscan.h"

namespace tlx::test {
namespace {

using QueryEx = std::uint32_t(TLXSCAN_CALL*)(std::uint8_t*, const std::uint8_t*, std::uint32_t,
                                             std::uint32_t, std::uint32_t);
using Query = std::uint32_t(TLXSCAN_CALL*)(std::uint8_t*, const std::uint8_t*, std::uint32_t,
                                           std::uint32_t);

// One row for each kind of record. Query has no selector parameter, and QueryLoop expects it to
// answer as QueryEx does with selector 0. The key size says how many of the four key bytes count
// for the layer.
struct Layer {
  QueryEx queryEx;
  Query query;
  std::uint32_t recordSize;
  std::size_t keySize;
};

// The position in this table is the layer number used in RecordId, in Expected::fields and in the
// literal lists of ReadEverything, so rows cannot be reordered alone. LUN and disk records share
// the same 4-byte key and are told apart only by that number.
const std::array<Layer, 5> kLayers = {{
    {GetScsiControllerEx, GetScsiController, TLXSCAN_CONTROLLER_RECORD_SIZE, 1},
    {GetScsiBusEx, GetScsiBus, TLXSCAN_BUS_RECORD_SIZE, 2},
    {GetScsiDeviceEx, GetScsiDevice, TLXSCAN_DEVICE_RECORD_SIZE, 3},
    {GetScsiLunEx, GetScsiLun, TLXSCAN_LUN_RECORD_SIZE, 4},
    {GetScsiDiskEx, GetScsiDisk, TLXSCAN_DISK_RECORD_SIZE, 4},
}};

// Buffers are filled with this value before a query, so a byte written outside the requested slice
// shows up as a change.
constexpr std::uint8_t kCanary = 0xA5;
constexpr int kQueryThreads = 4;
constexpr auto kRunTime = std::chrono::seconds(3);

using Key = std::array<std::uint8_t, 4>;
// Layer, key (bytes past the layer's key cleared) and selector class: 0 SCSI
// controllers, 1 IDE channels, 2 every controller.
using RecordId = std::tuple<std::size_t, Key, std::uint32_t>;

// Only the low byte counts: 0x1200 belongs to class 0, 0x0101 to class 1, and low bytes from 2 to
// 255 to class 2.
std::uint32_t SelectorClass(std::uint32_t selector) {
  const std::uint32_t low = selector & 0xFF;
  return low <= 1 ? low : 2;
}

// Clearing the unused key bytes lets a query with random trailing bytes find its record: for a
// bus, key 2, 0, 77, 9 becomes 2, 0, 0, 0. The key is taken by value, so the caller's copy keeps
// its random bytes.
RecordId Id(std::size_t layer, Key key, std::uint32_t selector) {
  for (std::size_t i = kLayers[layer].keySize; i < key.size(); ++i) key[i] = 0;
  return {layer, key, SelectorClass(selector)};
}

// The whole record of every node, read by one thread, and the field starts
// of each layer (where a single-field read at an offset succeeds).
struct Expected {
  std::map<RecordId, std::vector<std::uint8_t>> records;
  std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 5> fields;  // offset, width
};

// Builds the reference that the threads compare against, so it has to finish before any of them
// starts. It first collects the whole records, then probes one record of each layer for its field
// layout.
Expected ReadEverything() {
  Expected expected;
  // One selector stands for each class that SelectorClass can return.
  for (const std::uint32_t selector : {0u, 1u, 2u}) {
    for (int c = 0; c < 8; ++c) {
      // A target or LUN of -1 means that level is left out: without a target the controller and
      // bus are read, without a LUN the device, otherwise the LUN and disk. The ranges must cover
      // every node of the example machines, because QueryLoop reports a successful read of a node
      // not recorded here as a problem.
      for (int t = -1; t < 16; ++t) {
        for (int l = -1; l < 8; ++l) {
          if (t < 0 && l >= 0) continue;
          const Key key = {static_cast<std::uint8_t>(c), 0,
                           static_cast<std::uint8_t>(t < 0 ? 0 : t),
                           static_cast<std::uint8_t>(l < 0 ? 0 : l)};
          std::vector<std::size_t> layers;
          if (t < 0) {
            layers = {0, 1};
          } else if (l < 0) {
            layers = {2};
          } else {
            layers = {3, 4};
          }
          for (const std::size_t layer : layers) {
            std::vector<std::uint8_t> record(kLayers[layer].recordSize, kCanary);
            // A failed read leaves no entry, and a missing entry is how QueryLoop knows that a
            // node does not exist.
            if (kLayers[layer].queryEx(record.data(), key.data(), 0, kLayers[layer].recordSize,
                                       selector) == TLXSCAN_QUERY_OK) {
              expected.records[Id(layer, key, selector)] = record;
            }
          }
        }
      }
    }
  }
  // The field layout: from each offset, the shortest length that reads with 0.
  for (const auto& [id, record] : expected.records) {
    const std::size_t layer = std::get<0>(id);
    // The first record of a layer supplies the layout for the whole layer. A layer without records
    // keeps an empty list.
    if (!expected.fields[layer].empty()) continue;
    const Key key = std::get<1>(id);
    for (std::uint32_t offset = 0; offset < kLayers[layer].recordSize; ++offset) {
      for (std::uint32_t width = 1; offset + width <= kLayers[layer].recordSize; ++width) {
        std::vector<std::uint8_t> slice(kLayers[layer].recordSize, kCanary);
        // The class number in the id works directly as a selector, since 0, 1 and 2 each belong to
        // their own class.
        if (kLayers[layer].queryEx(slice.data(), key.data(), offset, width, std::get<2>(id)) ==
            TLXSCAN_QUERY_OK) {
          expected.fields[layer].emplace_back(offset, width);
          // Stopping at the first width that reads keeps runs of several fields out of the list.
          // An offset where no width succeeds adds nothing.
          break;
        }
      }
    }
  }
  return expected;
}

sim::Machine Example(const std::string& name) {
  const std::filesystem::path examples = std::filesystem::path(TLXSCAN_SOURCE_DIR) / "examples";
  sim::MachineFileResult loaded = sim::LoadMachineFile((examples / name).string());
  // A fatal assertion cannot be used in a function that returns a value, so a failed load is
  // recorded here and an empty machine is returned.
  EXPECT_TRUE(loaded) << loaded.error.ToString();
  return loaded ? *loaded.machine : sim::Machine{};
}

// Each query thread writes only its own report, and the main thread reads it after the join, so no
// lock is needed.
struct ThreadReport {
  std::size_t queries = 0;
  std::vector<std::string> problems;
};

// Runs random queries until stop is set. Each round picks a layer, key and selector, then a slice,
// and compares a successful answer with the reference byte by byte. The reference is shared
// between threads but only read.
void QueryLoop(const Expected& expected, const std::atomic<bool>& stop, unsigned seed,
               ThreadReport& report) {
  std::mt19937 random(seed);
  std::vector<RecordId> known;
  for (const auto& entry : expected.records) known.push_back(entry.first);
  // The bound must not be 0, as it is a divisor; callers check that a list has entries before
  // drawing an index from it.
  auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  while (!stop.load(std::memory_order_relaxed)) {
    std::size_t layer = below(kLayers.size());
    Key key = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
               static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
    std::uint32_t selector = static_cast<std::uint32_t>(random());
    const bool plain = below(4) == 0;
    if (below(4) != 0 && !known.empty()) {
      // Mostly nodes that exist, under any selector of their class.
      const RecordId& id = known[below(known.size())];
      layer = std::get<0>(id);
      // Only the bytes that count are copied. The rest stay random, so the query also shows that
      // the layer ignores them.
      for (std::size_t i = 0; i < kLayers[layer].keySize; ++i) key[i] = std::get<1>(id)[i];
      // The upper 24 bits are random and the low byte keeps the class: 0 or 1 as it is, or 2 + 0
      // to 253 for class 2.
      selector =
          (static_cast<std::uint32_t>(random()) & ~0xFFu) |
          (std::get<2>(id) == 2 ? 2 + static_cast<std::uint32_t>(below(254)) : std::get<2>(id));
    }
    // The plain export takes no selector, so the lookup in the reference has to use class 0, even
    // if the node was picked from another class.
    if (plain) selector = 0;
    const std::uint32_t size = kLayers[layer].recordSize;
    std::uint32_t offset = 0;
    std::uint32_t length = size;
    const auto& fields = expected.fields[layer];
    switch (below(3)) {
      case 0:
        break;
      case 1:
        if (!fields.empty()) {
          // A run of whole fields.
          const std::size_t first = below(fields.size());
          // The last field is drawn from first up to the end of the list, and size - first is at
          // least 1. With fields at 0, 1, 2 of width 1 and one at 3 of width 4, first 1 and last 3
          // give offset 1 and length 3 + 4 - 1 = 6.
          const std::size_t last = first + below(fields.size() - first);
          offset = fields[first].first;
          length = fields[last].first + fields[last].second - offset;
        }
        break;
      default:
        // Both values run up to size + 7, so empty slices, slices that cut a field and slices past
        // the end are tried too.
        offset = static_cast<std::uint32_t>(below(size + 8));
        length = static_cast<std::uint32_t>(below(size + 8));
        break;
    }
    std::vector<std::uint8_t> record(size, kCanary);
    const std::uint32_t status =
        plain ? kLayers[layer].query(record.data(), key.data(), offset, length)
              : kLayers[layer].queryEx(record.data(), key.data(), offset, length, selector);
    ++report.queries;
    if (status != TLXSCAN_QUERY_OK && status != TLXSCAN_QUERY_BAD_REQUEST &&
        status != TLXSCAN_QUERY_NOT_FOUND) {
      report.problems.push_back("status " + std::to_string(status));
      continue;
    }
    const auto found = expected.records.find(Id(layer, key, selector));
    if (status == TLXSCAN_QUERY_OK && found == expected.records.end()) {
      report.problems.push_back("layer " + std::to_string(layer) + ": a node that does not exist");
      continue;
    }
    if (status != TLXSCAN_QUERY_OK) continue;
    for (std::uint32_t i = 0; i < size; ++i) {
      // Inside the slice the byte must match the reference; outside it the canary must have
      // survived. Offset and length are both small here, so their sum cannot wrap.
      const bool inside = i >= offset && i < offset + length;
      const std::uint8_t want = inside ? found->second[i] : kCanary;
      if (record[i] != want) {
        report.problems.push_back("layer " + std::to_string(layer) + " byte " + std::to_string(i) +
                                  " of slice " + std::to_string(offset) + "+" +
                                  std::to_string(length) + ": " + std::to_string(record[i]) +
                                  " instead of " + std::to_string(want));
        // One wrong byte is enough for a query; the loop then goes on with the next one.
        break;
      }
    }
  }
}

class Concurrency : public ::testing::TestWithParam<const char*> {};

TEST_P(Concurrency, EveryExportFromSeveralThreadsWhileTheTreeIsReleased) {
  SimulatedLibrary library(Example(GetParam()));
  const Expected expected = ReadEverything();
  if (expected.records.empty()) GTEST_SKIP() << "the library finds nothing on this machine";
  // Every layer that has a node has its field layout.
  for (const auto& entry : expected.records) {
    // QueryLoop quietly skips the field runs of a layer with an empty layout, so this makes sure
    // that such runs are really tried.
    ASSERT_FALSE(expected.fields[std::get<0>(entry.first)].empty());
  }

  std::atomic<bool> stop{false};
  // The vector gets its full size before the threads start, because each holds a reference to its
  // element and growth would invalidate it.
  std::vector<ThreadReport> reports(kQueryThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kQueryThreads; ++t) {
    // Seeds 1234 to 1237 give each thread its own repeatable sequence of queries. The wrappers are
    // needed because std::thread copies its arguments.
    threads.emplace_back(QueryLoop, std::cref(expected), std::cref(stop), 1234u + t,
                         std::ref(reports[t]));
  }
  // A plain counter is enough: only the cleaner changes it, and it is read after that thread has
  // been joined.
  std::size_t cleanUps = 0;
  std::thread cleaner([&stop, &cleanUps] {
    while (!stop.load(std::memory_order_relaxed)) {
      CleanUpScsi();
      ++cleanUps;
      std::this_thread::yield();
    }
  });
  sim::SimMachine& machine = library.machine();
  std::thread clock([&stop, &machine] {
    while (!stop.load(std::memory_order_relaxed)) {
      machine.AdvanceClock(7);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  std::this_thread::sleep_for(kRunTime);
  // The flag has to be set before the first join, since every thread loops until it sees it.
  stop = true;
  for (std::thread& thread : threads) thread.join();
  cleaner.join();
  clock.join();

  for (int t = 0; t < kQueryThreads; ++t) {
    EXPECT_GT(reports[t].queries, 0u);
    for (const std::string& problem : reports[t].problems) {
      ADD_FAILURE() << "thread " << t << ": " << problem;
      // One message for each thread keeps a broken run readable.
      break;
    }
  }
  EXPECT_GT(cleanUps, 0u);
  // A query may have built the tree again after the cleaner's last pass, so it is released once
  // more before open handles and keys are counted.
  CleanUpScsi();
  EXPECT_TRUE(machine.Misuses().empty());
  EXPECT_EQ(machine.OpenHandles(), 0u);
  EXPECT_EQ(machine.OpenKeys(), 0u);
}

// The NT machine, and the ASPI machine, whose manager completes the request
// blocks on a thread of its own.
INSTANTIATE_TEST_SUITE_P(Examples, Concurrency,
                         ::testing::Values("nt-server.json", "win98-aspi.json"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name = name.substr(0, name.find('.'));
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so nt-server.json becomes nt_server.
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace tlx::test
