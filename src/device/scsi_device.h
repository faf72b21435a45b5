// The platform-neutral node of one target id on a bus. It owns the
// implementation its platform calls for; on Windows 95/98/Me it has none yet
// and counts as absent.
#ifndef TLXSCAN_DEVICE_SCSI_DEVICE_H
#define TLXSCAN_DEVICE_SCSI_DEVICE_H

#include <cstdint>
#include <memory>
#include <string>

#include "controller/node_list.h"

namespace tlx {

class CNtScsiDevice;
class CScsiLun;

class CScsiDevice {
 public:
  // `portDeviceName` may be null; the NT device then builds its own.
  CScsiDevice(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId, bool ideFlag,
              const std::string* portDeviceName);
  ~CScsiDevice();
  CScsiDevice(const CScsiDevice&) = delete;
  CScsiDevice& operator=(const CScsiDevice&) = delete;

  bool IsPresent() const;
  // Frees the implementation, which frees its logical units first.
  void Destroy();
  std::uint8_t GetTargetId() const;
  // The worst Condition of the logical units, starting from the Condition
  // the device's own status maps to.
  std::uint8_t RollUpCondition();

  std::uint8_t GetStatus() const;
  std::uint8_t GetFixedByte1() const;
  std::uint8_t GetFixedByte2() const;
  // Fixed words 1 to 7.
  std::uint32_t GetFixedWord(std::size_t index) const;
  // The logical units, empty without an implementation.
  const NodeList<CScsiLun>& GetLunList() const;

  bool GetIdeFlag() const { return ideFlag_; }
  std::uint8_t GetCondition() const { return condition_; }
  // The Condition the device query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

 private:
  std::unique_ptr<CNtScsiDevice> nt_;
  bool ideFlag_;
  std::uint8_t condition_ = 1;
  std::uint8_t lastReportedCondition_ = 1;
};

}  // namespace tlx

#endif  // TLXSCAN_DEVICE_SCSI_DEVICE_H
