// What a controller implementation finds out about its host adapter, with the
// start values that stand until it does. Every implementation fills one; the
// node hands it to the queries, and a node without an implementation hands
// out these start values.
#ifndef TLXSCAN_CONTROLLER_CONTROLLER_ATTRIBUTES_H
#define TLXSCAN_CONTROLLER_CONTROLLER_ATTRIBUTES_H

#include <cstdint>
#include <string>

#include "common/node_list.h"
#include "controller/controller_type_table.h"

namespace tlx {

class CScsiBus;

struct ControllerAttributes {
  std::uint8_t portNumber = 0;  // NT port number or ASPI host adapter number
  bool present = false;
  bool ideFlag = false;
  std::uint8_t status = 1;
  std::string driverName;
  std::string description;
  std::uint16_t reservedShort1 = 0;
  std::uint16_t reservedShort2 = 0;
  std::uint32_t reservedWord1 = 0;
  std::uint32_t ioAddress = 0;
  std::uint8_t typeCode = kUnknownControllerTypeCode;
  std::uint8_t interfaceType = 1;  // 1 other, 2 ISA, 3 EISA, 4 PCI
  std::uint32_t reservedWord2 = 0;
  std::uint8_t busCount = 0;
  std::string reservedText1;
  std::string reservedText2;
  std::string reservedText3;
  std::uint32_t adapterScsiId = 0;
  std::uint8_t reservedByte = 0;
  // Owned by the implementation, which destroys it head first.
  NodeList<CScsiBus> busList;
};

}  // namespace tlx

#endif  // TLXSCAN_CONTROLLER_CONTROLLER_ATTRIBUTES_H
