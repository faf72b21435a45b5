// What a bus implementation finds out about its bus, with the start values
// that stand until it does. The node hands it to the queries, and a node
// without an implementation hands out these start values.
#ifndef TLXSCAN_BUS_BUS_ATTRIBUTES_H
#define TLXSCAN_BUS_BUS_ATTRIBUTES_H

#include <cstdint>

#include "common/node_list.h"
#include "common/unset_words.h"

namespace tlx {

class CScsiDevice;

struct BusAttributes {
  std::uint8_t portNumber = 0;
  std::uint8_t busNumber = 0;  // the path id
  bool present = false;
  bool ideFlag = false;
  std::uint8_t status = 1;
  std::uint8_t initiatorId = 0xFF;
  std::uint32_t fixedWord1 = kUnsetWord;
  std::uint32_t fixedWord2 = kUnsetWord;
  std::uint32_t fixedWord3 = kUnsetWord;
  std::uint32_t fixedWord4 = 1;
  // Owned by the implementation, which destroys it head first.
  NodeList<CScsiDevice> deviceList;
};

}  // namespace tlx

#endif  // TLXSCAN_BUS_BUS_ATTRIBUTES_H
