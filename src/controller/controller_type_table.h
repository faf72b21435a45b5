// The controllers this library knows by the name of their port driver.
#ifndef TLXSCAN_CONTROLLER_CONTROLLER_TYPE_TABLE_H
#define TLXSCAN_CONTROLLER_CONTROLLER_TYPE_TABLE_H

#include <cstdint>
#include <string_view>

namespace tlx {

struct ControllerType {
  const char* driverName;  // null in the row that ends the table
  const char* description;
  std::uint8_t typeCode;
};

// 22 rows, then the end row.
extern const ControllerType ControllerTypeTable[23];

// Type code of a driver that is not in the table.
inline constexpr std::uint8_t kUnknownControllerTypeCode = 1;
inline constexpr const char* kUnknownControllerDescription = "Unknown SCSI Controller";

// The first row whose driver name equals `driverName`, ignoring case; null
// when there is none.
const ControllerType* FindControllerType(std::string_view driverName);

}  // namespace tlx

#endif  // TLXSCAN_CONTROLLER_CONTROLLER_TYPE_TABLE_H
