// The number of platform requests a tree build of a TreeShape machine makes,
// added up step by step from the discovery algorithms on Windows NT rather
// than counted: the figure the simulator's log is held against. With
// `buildKeepsFacts` false, the count of the build that asked the drivers
// again for every fact each search needed (the library before it kept them).
#ifndef TLXSCAN_BENCH_REQUEST_MODEL_H
#define TLXSCAN_BENCH_REQUEST_MODEL_H

#include <cstdint>

#include "bench_machines.h"

namespace tlx::bench {

struct BuildRequests {
  std::uint64_t frame = 0;        // the message registration
  std::uint64_t controllers = 0;  // ports, their registry entries, the first absent port
  std::uint64_t buses = 0;
  std::uint64_t devices = 0;
  std::uint64_t units = 0;         // logical units, without their physical-drive searches
  std::uint64_t disks = 0;         // disk nodes, without searches and drive letters
  std::uint64_t driveSearch = 0;   // BuildUnitDeviceName's physical-drive searches
  std::uint64_t driveLetters = 0;  // MapDriveLetters' volume opens and port searches

  std::uint64_t Total() const {
    return frame + controllers + buses + devices + units + disks + driveSearch + driveLetters;
  }
};

BuildRequests ExpectedBuildRequests(const TreeShape& shape, bool buildKeepsFacts = true);

}  // namespace tlx::bench

#endif  // TLXSCAN_BENCH_REQUEST_MODEL_H
