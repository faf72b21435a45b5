#include "library_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "aspi/outstanding_srbs.h"
#include "fuzz_check.h"
#include "sim_machine.h"
#include "tlxscan.h"

namespace tlx::fuzz {
namespace {

using QueryEx = std::uint32_t (*)(std::uint8_t*, const std::uint8_t*, std::uint32_t, std::uint32_t,
                                  std::uint32_t);

struct Layer {
  QueryEx query;
  std::uint32_t recordSize;
};

// Controller, bus, device, logical unit, disk.
const std::array<Layer, 5> kLayers = {{
    {GetScsiControllerEx, TLXSCAN_CONTROLLER_RECORD_SIZE},
    {GetScsiBusEx, TLXSCAN_BUS_RECORD_SIZE},
    {GetScsiDeviceEx, TLXSCAN_DEVICE_RECORD_SIZE},
    {GetScsiLunEx, TLXSCAN_LUN_RECORD_SIZE},
    {GetScsiDiskEx, TLXSCAN_DISK_RECORD_SIZE},
}};

constexpr std::size_t kMaxControllers = 16;
constexpr std::size_t kMaxTargets = 16;
constexpr std::size_t kMaxLuns = 8;
constexpr std::size_t kMaxOperations = 24;

bool IsStatus(std::uint32_t status) {
  return status == TLXSCAN_QUERY_OK || status == TLXSCAN_QUERY_BAD_REQUEST ||
         status == TLXSCAN_QUERY_NOT_FOUND;
}

bool IsCondition(std::uint8_t condition) {
  return condition >= TLXSCAN_CONDITION_OTHER && condition <= TLXSCAN_CONDITION_FAILED;
}

bool IsUnitStatus(std::uint8_t status) {
  return status == 1 || status == 2 || status == 8;
}

// One buffer per layer, exactly the record's size, so that a write past it is
// caught by the address sanitizer; made once, not for every query.
std::vector<std::uint8_t>& RecordBuffer(std::size_t layer) {
  static std::array<std::vector<std::uint8_t>, kLayers.size()>* const buffers = [] {
    auto* made = new std::array<std::vector<std::uint8_t>, kLayers.size()>;
    for (std::size_t i = 0; i < kLayers.size(); ++i) (*made)[i].resize(kLayers[i].recordSize);
    return made;
  }();
  return (*buffers)[layer];
}

// The whole record of a node, in the layer's buffer.
std::uint32_t ReadWhole(std::size_t layer, const std::uint8_t* key, std::uint32_t selector,
                        const std::uint8_t** read = nullptr) {
  std::vector<std::uint8_t>& record = RecordBuffer(layer);
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  const std::uint32_t status =
      kLayers[layer].query(record.data(), key, 0, kLayers[layer].recordSize, selector);
  FUZZ_CHECK(status == TLXSCAN_QUERY_OK || status == TLXSCAN_QUERY_NOT_FOUND);
  if (read) *read = record.data();
  return status;
}

// The simulator runs quiet, without its request log, unless
// TLXSCAN_FUZZ_REQUESTS is set: the log is most of the simulator's cost.
bool LogRequests() {
  static const bool log = std::getenv("TLXSCAN_FUZZ_REQUESTS") != nullptr;
  return log;
}

// What a finding needs to be understood: the misuses and the requests that
// opened something (an open handle or key shows as an open without its close).
void PrintRequests(const sim::SimMachine& machine) {
  for (const std::string& misuse : machine.Misuses()) {
    std::fprintf(stderr, "misuse: %s\n", misuse.c_str());
  }
  if (!LogRequests()) {
    std::fprintf(stderr, "(run again with TLXSCAN_FUZZ_REQUESTS=1 for every request served)\n");
  }
  for (const sim::Request& request : machine.Log()) {
    std::fprintf(stderr, "request %llu: %s %s code=0x%x %s\n",
                 static_cast<unsigned long long>(request.sequence), request.api.c_str(),
                 request.target.c_str(), request.code, request.succeeded ? "ok" : "failed");
  }
}

// A close that an injected fault failed leaves its handle or key open in the
// simulator's books: nothing the library can do about it. Each ASPI request
// block kept because its request timed out may hold its semaphore open (the
// manager may still complete it): `kept` of them, those of the store between
// steps, and after detach at most those the store held before it.
void CheckHandles(sim::SimMachine& machine, std::size_t kept) {
  const std::size_t handles = machine.OpenHandles();
  const std::size_t keys = machine.OpenKeys();
  const bool misused = !machine.Misuses().empty();
  const bool sound = !misused && handles <= machine.FailedHandleCloses() + kept &&
                     keys <= machine.FailedKeyCloses();
  if (!sound) PrintRequests(machine);
  FUZZ_CHECK(!misused);
  FUZZ_CHECK(handles <= machine.FailedHandleCloses() + kept);
  FUZZ_CHECK(keys <= machine.FailedKeyCloses());
}

void SliceQuery(FuzzInput& script) {
  const std::size_t layer = script.Below(kLayers.size());
  std::array<std::uint8_t, 4> key{};
  for (std::uint8_t& byte : key) byte = script.U8();
  const std::uint32_t offset = script.U8();
  const std::uint32_t length = script.U8();
  const std::uint32_t selector = script.U32();
  const bool nullKey = (script.U8() & 0x0F) == 0;
  std::vector<std::uint8_t>& record = RecordBuffer(layer);
  std::fill(record.begin(), record.end(), std::uint8_t{0xA5});
  const std::uint32_t status =
      kLayers[layer].query(record.data(), nullKey ? nullptr : key.data(), offset, length, selector);
  FUZZ_CHECK(IsStatus(status));
  if (nullKey) FUZZ_CHECK(status == TLXSCAN_QUERY_BAD_REQUEST);
  if (offset + length > kLayers[layer].recordSize) {
    FUZZ_CHECK(status != TLXSCAN_QUERY_OK);
  }
}

}  // namespace

void WalkAllRecords() {
  const std::uint8_t* record = nullptr;
  for (const std::uint32_t selector : {0u, 1u, 2u}) {
    for (std::size_t c = 0; c < kMaxControllers; ++c) {
      std::array<std::uint8_t, 4> key = {static_cast<std::uint8_t>(c), 0, 0, 0};
      if (ReadWhole(0, key.data(), selector, &record) != TLXSCAN_QUERY_OK) {
        // The IDE selector keys the channels by address (0x1F0 is 0, 0x170 is 1);
        // the others number the controllers without gaps.
        if (selector == 1) continue;
        key[0] = static_cast<std::uint8_t>(c + 1);
        if (ReadWhole(0, key.data(), selector) == TLXSCAN_QUERY_NOT_FOUND) break;
        // A query whose build could not register the window message finds
        // nothing and leaves the build to the next query: that one built the
        // tree, and the controller is there now.
        key[0] = static_cast<std::uint8_t>(c);
        FUZZ_CHECK(ReadWhole(0, key.data(), selector, &record) == TLXSCAN_QUERY_OK);
      }
      FUZZ_CHECK(IsCondition(record[TLXSCAN_CONTROLLER_CONDITION_OFFSET]));
      for (std::uint8_t bus = 0; bus < 2; ++bus) {
        key[1] = bus;
        if (ReadWhole(1, key.data(), selector, &record) != TLXSCAN_QUERY_OK) continue;
        FUZZ_CHECK(IsCondition(record[TLXSCAN_BUS_CONDITION_OFFSET]));
        for (std::size_t t = 0; t < kMaxTargets; ++t) {
          key[2] = static_cast<std::uint8_t>(t);
          if (ReadWhole(2, key.data(), selector, &record) != TLXSCAN_QUERY_OK) continue;
          FUZZ_CHECK(IsCondition(record[TLXSCAN_DEVICE_CONDITION_OFFSET]));
          for (std::size_t l = 0; l < kMaxLuns; ++l) {
            key[3] = static_cast<std::uint8_t>(l);
            if (ReadWhole(3, key.data(), selector, &record) != TLXSCAN_QUERY_OK) {
              FUZZ_CHECK(ReadWhole(4, key.data(), selector) == TLXSCAN_QUERY_NOT_FOUND);
              continue;
            }
            FUZZ_CHECK(IsCondition(record[TLXSCAN_LUN_CONDITION_OFFSET]));
            FUZZ_CHECK(IsUnitStatus(record[TLXSCAN_LUN_UNIT_STATUS_OFFSET]));
            if (ReadWhole(4, key.data(), selector, &record) == TLXSCAN_QUERY_OK) {
              FUZZ_CHECK(IsUnitStatus(record[TLXSCAN_DISK_UNIT_STATUS_OFFSET]));
            }
          }
          key[3] = 0;
        }
        key[2] = 0;
      }
    }
  }
}

void RunLibrary(sim::Machine machine, FuzzInput& script, const MachineEdit& edit) {
  sim::SimOptions options;
  options.quiet = !LogRequests();
  options.postAtOnce = true;
  sim::SimMachine simulated(std::move(machine), options);
  sim::ScopedMachine installed(simulated);
  TlxScanProcessAttach();
  WalkAllRecords();
  CheckHandles(simulated, TheOutstandingSrbs().Size());
  for (std::size_t i = 0; i < kMaxOperations && !script.empty(); ++i) {
    switch (script.Below(edit ? 6 : 5)) {
      case 0:
        WalkAllRecords();
        break;
      case 1:
        simulated.AdvanceClock(script.U16());
        break;
      case 2:
        simulated.AdvanceClock(-static_cast<std::int64_t>(script.U16()));
        break;
      case 3:
        CleanUpScsi();
        break;
      case 4:
        SliceQuery(script);
        break;
      default:
        edit(simulated, script);
        break;
    }
    CheckHandles(simulated, TheOutstandingSrbs().Size());
  }
  // Every request the manager left pending completes now, so that the last
  // CleanUpScsi frees every block it kept: an input then allocates no more
  // than it frees, and libFuzzer does not run it again for a leak check (it
  // does whenever mallocs outnumber frees, scanning the whole heap).
  simulated.CompleteAbandonedRequests();
  CleanUpScsi();
  const std::size_t keptAtDetach = TheOutstandingSrbs().Size();
  CheckHandles(simulated, keptAtDetach);
  TlxScanProcessDetach();
  CheckHandles(simulated, keptAtDetach);
}

}  // namespace tlx::fuzz
