// The platform-neutral node of one bus of a host adapter. It owns the
// implementation its platform calls for; on Windows 95/98/Me it has none yet
// and counts as absent.
#ifndef TLXSCAN_BUS_SCSI_BUS_H
#define TLXSCAN_BUS_SCSI_BUS_H

#include <cstdint>
#include <memory>
#include <string>

#include "controller/node_list.h"

namespace tlx {

class CNtScsiBus;
class CScsiDevice;

class CScsiBus {
 public:
  // `portDeviceName` is the port device the controller opened, or null.
  CScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
           const std::string* portDeviceName);
  ~CScsiBus();
  CScsiBus(const CScsiBus&) = delete;
  CScsiBus& operator=(const CScsiBus&) = delete;

  bool IsPresent() const;
  // Frees the implementation and with it every device below.
  void Destroy();
  std::uint8_t GetBusNumber() const;
  // The worst Condition of the devices, starting from the bus's status.
  std::uint8_t RollUpCondition();

  std::uint8_t GetStatus() const;
  std::uint8_t GetInitiatorId() const;
  std::uint32_t GetFixedWord1() const;
  std::uint32_t GetFixedWord2() const;
  std::uint32_t GetFixedWord3() const;
  std::uint32_t GetFixedWord4() const;
  // The devices, empty without an implementation.
  const NodeList<CScsiDevice>& GetDeviceList() const;

  bool GetIdeFlag() const { return ideFlag_; }
  std::uint8_t GetCondition() const { return condition_; }
  // The Condition the bus query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

 private:
  std::unique_ptr<CNtScsiBus> nt_;
  std::uint8_t condition_ = 1;
  bool ideFlag_;
  std::uint8_t lastReportedCondition_ = 1;
};

}  // namespace tlx

#endif  // TLXSCAN_BUS_SCSI_BUS_H
