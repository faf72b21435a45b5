// Queries and CleanUpScsi from several threads at once: the registry lock
// serialises them, so no query sees a tree that is being released.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

TEST(Concurrency, QueriesAndCleanUpFromSeveralThreads) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(0, 0), MakeUnit(1, 0)}));
  description.AddPort(1, MakePort("atapi", 0x1F0, {MakeUnit(0, 0)}));
  SimulatedLibrary library(std::move(description));

  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 50; ++i) {
        if (t == 0 && i % 5 == 0) CleanUpScsi();
        if (QueryController(0).status != TLXSCAN_QUERY_OK) ++failures[t];
        if (QueryBus(0, 0, 0, TLXSCAN_BUS_RECORD_SIZE, 1).status != TLXSCAN_QUERY_OK) ++failures[t];
        if (QueryDevice(0, 0, 1).status != TLXSCAN_QUERY_OK) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  EXPECT_EQ(library.machine().OpenHandles(), 0u);
  EXPECT_TRUE(library.machine().Misuses().empty());
}

}  // namespace
}  // namespace tlx::test
