// Where a device, a logical unit or a disk sits: the port (or host adapter),
// the path id of its bus, its target id and LUN, and whether the port is an
// IDE channel. A device's LUN is 0.
#ifndef TLXSCAN_COMMON_UNIT_ADDRESS_H
#define TLXSCAN_COMMON_UNIT_ADDRESS_H

#include <cstdint>

namespace tlx {

struct UnitAddress {
  std::uint8_t portNumber = 0;
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  bool ideFlag = false;
};

// Into the attributes of a logical unit or a disk, which keep the address
// field by field.
template <typename Attributes>
void CopyUnitAddress(const UnitAddress& address, Attributes& a) {
  a.portNumber = address.portNumber;
  a.pathId = address.pathId;
  a.targetId = address.targetId;
  a.lun = address.lun;
  a.ideFlag = address.ideFlag;
}

}  // namespace tlx

#endif  // TLXSCAN_COMMON_UNIT_ADDRESS_H
