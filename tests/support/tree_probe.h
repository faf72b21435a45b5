// Looks into the tree the queries built, for what the records cannot show: the
// order and number of nodes in a list. Runs under the registry lock; the
// registry must be built (run a query first).
#ifndef TLXSCAN_TESTS_SUPPORT_TREE_PROBE_H
#define TLXSCAN_TESTS_SUPPORT_TREE_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

#include "sim_machine.h"

namespace tlx::test {

// Target ids of the devices on bus 0 of the controller (selector 2, key), in
// list order; empty when there is no such bus.
std::vector<int> DeviceTargets(std::uint8_t controller);

// For every device on bus 0 of the controller, in list order, the LUNs of its
// logical units in list order.
std::vector<std::vector<int>> LunNumbers(std::uint8_t controller);

// For every logical unit under bus 0 of the controller, in tree order: its
// path id, target id and LUN, serial number and, for a disk, the size and
// drive letters it measured ("1/2/0 SN-B 2000 MB D"). Shows the units a key
// cannot reach, which only the roll-up reports on.
std::vector<std::string> UnitsInTree(std::uint8_t controller);

// How many inquiry-data reads a scan made on `device`: opens for reading and
// writing, each followed at once by one IOCTL_SCSI_GET_INQUIRY_DATA into a
// 512-byte buffer and then the close.
std::size_t ScanReads(const std::vector<sim::Request>& log, const std::string& device);

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_SUPPORT_TREE_PROBE_H
