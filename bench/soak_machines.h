// The machines of the long run (tlxscan_soak): the large Windows NT server
// and a Windows 98 machine of the benchmarks, each with three units that
// misbehave the way units do over weeks.
//
// On both, target 5 of the first controller is a disk that, from a minute
// into the run, answers TEST UNIT READY, INQUIRY and MODE SENSE and never
// completes any other command (on NT every LOG SENSE runs into the
// pass-through's time-out), target 6 is a disk
// whose every tenth request fails, and one disk of another controller starts
// predicting its failure on the twelfth day. Waits and Sleep take simulated
// time, never real time.
#ifndef TLXSCAN_BENCH_SOAK_MACHINES_H
#define TLXSCAN_BENCH_SOAK_MACHINES_H

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"

namespace tlx::bench {

inline constexpr std::int64_t kSecondsPerDay = 86400;

// A logical unit's key for the queries: controller (port or host adapter),
// bus 0, target id, LUN.
struct UnitKey {
  std::uint8_t controller = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  bool disk = false;
};

struct SoakMachine {
  std::string name;
  sim::Machine machine;
  std::vector<UnitKey> units;  // every unit, in key order
  UnitKey hung;
  UnitKey failing;
  UnitKey predicting;                  // starts predicting its failure on day `predictingDay`
  int predictingDay = 12;              // 1 is the first day
  std::uint32_t requestTimeOutMs = 0;  // the longest one request may take
};

SoakMachine MakeSoakNtServer();
SoakMachine MakeSoakWin98();

}  // namespace tlx::bench

#endif  // TLXSCAN_BENCH_SOAK_MACHINES_H
