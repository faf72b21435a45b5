// A target id on an NT SCSI port: its logical units are the entries of the
// port's inquiry data with that target id, which the device reads for itself.
#ifndef TLXSCAN_DEVICE_NT_SCSI_DEVICE_H
#define TLXSCAN_DEVICE_NT_SCSI_DEVICE_H

#include <array>
#include <cstdint>
#include <string>

#include "controller/node_list.h"
#include "lun/scsi_lun.h"

namespace tlx {

class CNtScsiDevice {
 public:
  static constexpr std::size_t kFixedWordCount = 7;

  CNtScsiDevice(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId, bool ideFlag,
                const std::string* portDeviceName);
  ~CNtScsiDevice();
  CNtScsiDevice(const CNtScsiDevice&) = delete;
  CNtScsiDevice& operator=(const CNtScsiDevice&) = delete;

  std::uint8_t GetPortNumber() const { return portNumber_; }
  std::uint8_t GetPathId() const { return pathId_; }
  std::uint8_t GetTargetId() const { return targetId_; }
  bool IsPresent() const { return present_; }
  const std::string& GetPortDeviceName() const { return portDeviceName_; }
  bool GetIdeFlag() const { return ideFlag_; }
  std::uint8_t GetStatus() const { return status_; }
  std::uint8_t GetFixedByte1() const { return fixedByte1_; }
  std::uint8_t GetFixedByte2() const { return fixedByte2_; }
  // Fixed words 1 to 7; 0xFFFFFFFF for any other index.
  std::uint32_t GetFixedWord(std::size_t index) const {
    return index >= 1 && index <= kFixedWordCount ? fixedWords_[index - 1] : 0xFFFFFFFFu;
  }
  const NodeList<CScsiLun>& GetLunList() const { return lunList_; }

 private:
  // Reads the port's inquiry data and creates a logical unit for every entry
  // with this target id: 0 on success, 10 otherwise.
  std::uint32_t ScanLuns();

  std::uint8_t portNumber_;
  std::uint8_t pathId_;
  std::uint8_t targetId_;
  bool present_ = true;
  std::string portDeviceName_;
  bool ideFlag_;
  std::uint8_t status_ = 1;
  std::uint8_t fixedByte1_ = 1;
  std::uint8_t fixedByte2_ = 1;
  std::array<std::uint32_t, kFixedWordCount> fixedWords_;
  NodeList<CScsiLun> lunList_;
};

}  // namespace tlx

#endif  // TLXSCAN_DEVICE_NT_SCSI_DEVICE_H
