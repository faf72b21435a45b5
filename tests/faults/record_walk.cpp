/*
 * Walks the tree from controller to disk through the five Ex exports and collects findings as text
 * instead of failing a test, so that a caller can add its own context. One four-byte key
 * (controller, bus, target, LUN) is filled in level by level, and a node that cannot be read
 * prunes everything below it. A single record buffer serves all layers, so each record must be
 * checked before the next read. A separate check compares the handles and keys still open with the
 * failed calls in the simulator's log.
 */
#include "faults/record_walk.h"

#include <array>
#include <cstdint>

#include "tlxscan.h"

namespace tlx::test {
namespace {

using QueryEx = std::uint32_t(TLXSCAN_CALL*)(std::uint8_t*, const std::uint8_t*, std::uint32_t,
                                             std::uint32_t, std::uint32_t);

struct Layer {
  const char* name;
  QueryEx query;
  std::uint32_t recordSize;
};

// The walk addresses these entries by literal index, 0 for the controller up to 4 for the disk, so
// the order must not change.
const std::array<Layer, 5> kLayers = {{
    {"controller", GetScsiControllerEx, TLXSCAN_CONTROLLER_RECORD_SIZE},
    {"bus", GetScsiBusEx, TLXSCAN_BUS_RECORD_SIZE},
    {"device", GetScsiDeviceEx, TLXSCAN_DEVICE_RECORD_SIZE},
    {"lun", GetScsiLunEx, TLXSCAN_LUN_RECORD_SIZE},
    {"disk", GetScsiDiskEx, TLXSCAN_DISK_RECORD_SIZE},
}};

// Limits on the numbers tried, not on what must exist. A missing controller or target costs one
// query, a missing logical unit two, because its disk is asked for as well.
constexpr int kControllers = 8;
constexpr int kTargets = 16;
constexpr int kLuns = 8;

class Walk {
 public:
  // The whole record of one node: 0 or 10, nothing else.
  bool Read(std::size_t layer, const std::array<std::uint8_t, 4>& key, std::uint32_t selector,
            std::vector<std::uint8_t>& record) {
    // Sizes the buffer for this layer and clears it, so no byte of the previous record can pass
    // for part of this one.
    record.assign(kLayers[layer].recordSize, 0);
    const std::uint32_t status =
        kLayers[layer].query(record.data(), key.data(), 0, kLayers[layer].recordSize, selector);
    // An unexpected status is recorded here and then returned as false, so callers treat the node
    // as absent and go on.
    if (status != TLXSCAN_QUERY_OK && status != TLXSCAN_QUERY_NOT_FOUND) {
      Problem(layer, key, selector, "whole record gave status " + std::to_string(status));
    }
    return status == TLXSCAN_QUERY_OK;
  }

  void Expect(bool sound, std::size_t layer, const std::array<std::uint8_t, 4>& key,
              std::uint32_t selector, const std::string& what) {
    if (!sound) Problem(layer, key, selector, what);
  }

  std::vector<std::string> problems;

 private:
  void Problem(std::size_t layer, const std::array<std::uint8_t, 4>& key, std::uint32_t selector,
               const std::string& what) {
    // A line reads, for example, "lun 0:0:1:0 selector 0: whole record gave status 1".
    problems.push_back(std::string(kLayers[layer].name) + " " + std::to_string(key[0]) + ":" +
                       std::to_string(key[1]) + ":" + std::to_string(key[2]) + ":" +
                       std::to_string(key[3]) + " selector " + std::to_string(selector) + ": " +
                       what);
  }
};

bool IsCondition(std::uint8_t value) {
  return value >= TLXSCAN_CONDITION_OTHER && value <= TLXSCAN_CONDITION_FAILED;
}

// A set of values, not a range: 3 to 7 are refused although they lie between accepted ones.
bool IsUnitStatus(std::uint8_t value) {
  return value == 1 || value == 2 || value == 8;
}

}  // namespace

std::vector<std::string> WalkAllRecords() {
  Walk walk;
  std::vector<std::uint8_t> record;
  for (const std::uint32_t selector : {0u, 1u, 2u}) {
    for (int c = 0; c < kControllers; ++c) {
      std::array<std::uint8_t, 4> key = {static_cast<std::uint8_t>(c), 0, 0, 0};
      if (!walk.Read(0, key, selector, record)) continue;
      walk.Expect(IsCondition(record[TLXSCAN_CONTROLLER_CONDITION_OFFSET]), 0, key, selector,
                  "Condition out of range");
      // A slice that ends inside a field is refused, never half written.
      std::vector<std::uint8_t> slice(TLXSCAN_CONTROLLER_RECORD_SIZE, 0);
      // Asks for the first byte alone of the driver name, a text field longer than that, so the
      // slice must be refused as a bad request.
      walk.Expect(
          GetScsiControllerEx(slice.data(), key.data(), TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 1,
                              selector) == TLXSCAN_QUERY_BAD_REQUEST,
          0, key, selector, "a slice ending inside a field was accepted");
      if (!walk.Read(1, key, selector, record)) continue;
      walk.Expect(IsCondition(record[TLXSCAN_BUS_CONDITION_OFFSET]), 1, key, selector,
                  "Condition out of range");
      for (int t = 0; t < kTargets; ++t) {
        key[2] = static_cast<std::uint8_t>(t);
        if (!walk.Read(2, key, selector, record)) continue;
        walk.Expect(IsCondition(record[TLXSCAN_DEVICE_CONDITION_OFFSET]), 2, key, selector,
                    "Condition out of range");
        for (int l = 0; l < kLuns; ++l) {
          key[3] = static_cast<std::uint8_t>(l);
          if (!walk.Read(3, key, selector, record)) {
            // A disk record may exist only where its logical unit does. The reverse is allowed:
            // further down, a unit without a disk record, such as a CD-ROM, is no problem.
            walk.Expect(!walk.Read(4, key, selector, record), 4, key, selector,
                        "a disk without its logical unit");
            continue;
          }
          walk.Expect(IsCondition(record[TLXSCAN_LUN_CONDITION_OFFSET]), 3, key, selector,
                      "Condition out of range");
          walk.Expect(IsUnitStatus(record[TLXSCAN_LUN_UNIT_STATUS_OFFSET]), 3, key, selector,
                      "unit status out of range");
          if (walk.Read(4, key, selector, record)) {
            walk.Expect(IsUnitStatus(record[TLXSCAN_DISK_UNIT_STATUS_OFFSET]), 4, key, selector,
                        "unit status out of range");
          }
        }
        // Clears the LUN left by the inner loop, which would otherwise show up in the next
        // target's device problems as 0:0:1:7 instead of 0:0:1:0.
        key[3] = 0;
      }
    }
  }
  return walk.problems;
}

// Needs the log complete since the machine was loaded, because the allowances are counted from its
// failed requests.
std::vector<std::string> ResourceProblems(const sim::SimMachine& machine) {
  std::vector<std::string> problems = machine.Misuses();
  std::size_t failedHandleCloses = 0;
  std::size_t failedKeyCloses = 0;
  std::size_t unsignalled = 0;
  for (const sim::Request& request : machine.Log()) {
    if (request.succeeded) continue;
    if (request.api == "CloseHandle") ++failedHandleCloses;
    if (request.api == "RegCloseKey") ++failedKeyCloses;
    // An ASPI request whose completion routine could not signal stays kept,
    // with its semaphore, while the manager may still touch it.
    if (request.api == "ReleaseSemaphore") ++unsignalled;
  }
  // The failed calls set an upper limit. With one failed CloseHandle and one failed
  // ReleaseSemaphore, two open handles pass and three are reported. The message gives the total
  // still open, not the excess.
  if (machine.OpenHandles() > failedHandleCloses + unsignalled) {
    problems.push_back(std::to_string(machine.OpenHandles()) + " handles left open");
  }
  if (machine.OpenKeys() > failedKeyCloses) {
    problems.push_back(std::to_string(machine.OpenKeys()) + " registry keys left open");
  }
  return problems;
}

}  // namespace tlx::test
