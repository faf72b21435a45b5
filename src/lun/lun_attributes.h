// What a logical-unit implementation finds out about its unit, with the start
// values that stand until it does. The node hands it to the queries, and a
// node without an implementation hands out these start values.
#ifndef TLXSCAN_LUN_LUN_ATTRIBUTES_H
#define TLXSCAN_LUN_LUN_ATTRIBUTES_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/unset_words.h"
#include "tlxscan.h"

namespace tlx {

class CScsiDisk;

// Unit status codes the implementations produce.
inline constexpr std::uint8_t kUnitStatusNoReport = TLXSCAN_UNIT_STATUS_NO_REPORT;
inline constexpr std::uint8_t kUnitStatusNoException = TLXSCAN_UNIT_STATUS_NO_EXCEPTION;
inline constexpr std::uint8_t kUnitStatusException = TLXSCAN_UNIT_STATUS_EXCEPTION;

// Data-bus width codes.
inline constexpr std::uint32_t kBusWidthUnknown = TLXSCAN_BUS_WIDTH_UNKNOWN;
inline constexpr std::uint32_t kBusWidthNarrow = TLXSCAN_BUS_WIDTH_NARROW;
inline constexpr std::uint32_t kBusWidthWide = TLXSCAN_BUS_WIDTH_WIDE;

struct LunAttributes {
  static constexpr std::size_t kFixedWordCount = 7;

  std::uint8_t portNumber = 0;
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  bool present = false;
  bool ideFlag = false;
  // The peripheral device type; an ASPI unit whose INQUIRY does not complete
  // reports 0x7F instead.
  std::uint8_t deviceType = 0;
  std::string productId;
  std::string revision;
  std::string vendorId;
  std::string serialNumber;
  std::array<std::uint32_t, kFixedWordCount> fixedWords = UnsetWords<kFixedWordCount>();
  std::uint32_t busWidth = kBusWidthUnknown;
  std::uint32_t ieSupported = 0;
  std::uint16_t ieSenseCode = 0;  // additional sense code and qualifier of the last report
  std::uint32_t removable = 0;
  // The disk of a direct-access or optical-memory unit; owned by the implementation.
  std::unique_ptr<CScsiDisk> disk;
};

}  // namespace tlx

#endif  // TLXSCAN_LUN_LUN_ATTRIBUTES_H
