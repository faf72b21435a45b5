// What a device implementation finds out about its target id, with the start
// values that stand until it does. The node hands it to the queries, and a
// node without an implementation hands out these start values.
#ifndef TLXSCAN_DEVICE_DEVICE_ATTRIBUTES_H
#define TLXSCAN_DEVICE_DEVICE_ATTRIBUTES_H

#include <array>
#include <cstdint>

#include "common/node_list.h"
#include "common/unset_words.h"

namespace tlx {

class CScsiLun;

struct DeviceAttributes {
  static constexpr std::size_t kFixedWordCount = 7;

  std::uint8_t portNumber = 0;
  // The bus of the port the target id was found on, which its logical units
  // are addressed with. Every device is listed under bus 0 whatever it is.
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  bool present = false;
  bool ideFlag = false;
  std::uint8_t status = 1;  // a unit status code, mapped to the start Condition
  std::uint8_t fixedByte1 = 1;
  std::uint8_t fixedByte2 = 1;
  std::array<std::uint32_t, kFixedWordCount> fixedWords = UnsetWords<kFixedWordCount>();
  // Owned by the implementation, which destroys it head first.
  NodeList<CScsiLun> lunList;
};

}  // namespace tlx

#endif  // TLXSCAN_DEVICE_DEVICE_ATTRIBUTES_H
