// The bus of an NT SCSI port: its devices are the target ids the port's
// inquiry data list.
#ifndef TLXSCAN_BUS_NT_SCSI_BUS_H
#define TLXSCAN_BUS_NT_SCSI_BUS_H

#include <cstdint>
#include <string>

#include "controller/node_list.h"
#include "device/scsi_device.h"

namespace tlx {

class CNtScsiBus {
 public:
  CNtScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
             const std::string* portDeviceName);
  ~CNtScsiBus();
  CNtScsiBus(const CNtScsiBus&) = delete;
  CNtScsiBus& operator=(const CNtScsiBus&) = delete;

  std::uint8_t GetPortNumber() const { return portNumber_; }
  std::uint8_t GetBusNumber() const { return pathId_; }
  bool IsPresent() const { return present_; }
  const std::string& GetPortDeviceName() const { return portDeviceName_; }
  std::uint8_t GetStatus() const { return status_; }
  std::uint8_t GetInitiatorId() const { return initiatorId_; }
  std::uint32_t GetFixedWord1() const { return fixedWord1_; }
  std::uint32_t GetFixedWord2() const { return fixedWord2_; }
  std::uint32_t GetFixedWord3() const { return fixedWord3_; }
  std::uint32_t GetFixedWord4() const { return fixedWord4_; }
  bool GetIdeFlag() const { return ideFlag_; }
  const NodeList<CScsiDevice>& GetDeviceList() const { return deviceList_; }

 private:
  // Reads the port's inquiry data and creates a device for each target id:
  // 0 on success, 10 when the port cannot be opened or the request fails.
  std::uint32_t ScanDevices();

  std::uint8_t portNumber_;
  std::uint8_t pathId_;
  bool present_ = false;
  std::string portDeviceName_;
  std::uint8_t status_ = 1;
  std::uint8_t initiatorId_ = 0xFF;
  std::uint32_t fixedWord1_ = 0xFFFFFFFFu;
  std::uint32_t fixedWord2_ = 0xFFFFFFFFu;
  std::uint32_t fixedWord3_ = 0xFFFFFFFFu;
  std::uint32_t fixedWord4_ = 1;
  bool ideFlag_;
  NodeList<CScsiDevice> deviceList_;
};

}  // namespace tlx

#endif  // TLXSCAN_BUS_NT_SCSI_BUS_H
