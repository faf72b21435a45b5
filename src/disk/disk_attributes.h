// What a disk implementation finds out about its disk, with the start values
// that stand until it does. The node hands it to the queries, and a node
// without an implementation hands out these start values.
#ifndef TLXSCAN_DISK_DISK_ATTRIBUTES_H
#define TLXSCAN_DISK_DISK_ATTRIBUTES_H

#include <array>
#include <cstdint>

#include "common/unset_words.h"

namespace tlx {

struct DiskAttributes {
  static constexpr std::size_t kFixedWordCount = 16;
  static constexpr std::size_t kFixedByteCount = 4;

  std::uint8_t portNumber = 0;
  std::uint8_t pathId = 0;
  std::uint8_t targetId = 0;
  std::uint8_t lun = 0;
  bool present = false;
  bool ideFlag = false;
  std::uint32_t sizeMb = 0;  // the last measurement, in units of 2^20 bytes
  std::array<std::uint32_t, kFixedWordCount> fixedWords = UnsetWords<kFixedWordCount>();
  std::uint32_t bytesPerSector = kUnsetWord;
  std::array<std::uint8_t, kFixedByteCount> fixedBytes = {0, 0, 1, 1};
  std::uint32_t driveLetters = 0;  // bit n for each drive letter A + n on the disk
};

}  // namespace tlx

#endif  // TLXSCAN_DISK_DISK_ATTRIBUTES_H
