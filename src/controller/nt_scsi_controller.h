// SCSI port N of the Windows NT port driver: identified from the hardware
// registry and the controller type table, present when its port device opens,
// with the port's single bus.
#ifndef TLXSCAN_CONTROLLER_NT_SCSI_CONTROLLER_H
#define TLXSCAN_CONTROLLER_NT_SCSI_CONTROLLER_H

#include <cstdint>
#include <string>

#include "bus/scsi_bus.h"
#include "controller/node_list.h"

namespace tlx {

class CNtScsiController {
 public:
  explicit CNtScsiController(std::uint8_t portNumber);
  virtual ~CNtScsiController();
  CNtScsiController(const CNtScsiController&) = delete;
  CNtScsiController& operator=(const CNtScsiController&) = delete;

  // Resets the identification attributes and reads them again from the
  // port's registry entries and the controller type table.
  virtual void Identify();

  std::uint8_t GetPortNumber() const { return portNumber_; }
  bool IsPresent() const { return present_; }
  bool GetIdeFlag() const { return ideFlag_; }
  std::uint8_t GetStatus() const { return status_; }
  const std::string& GetDriverName() const { return driverName_; }
  const std::string& GetDescription() const { return description_; }
  std::uint16_t GetReservedShort1() const { return reservedShort1_; }
  std::uint16_t GetReservedShort2() const { return reservedShort2_; }
  std::uint32_t GetReservedWord1() const { return reservedWord1_; }
  std::uint32_t GetIoAddress() const { return ioAddress_; }
  std::uint8_t GetTypeCode() const { return typeCode_; }
  std::uint8_t GetInterfaceType() const { return interfaceType_; }
  bool GetReservedWord2(std::uint32_t* value) const {
    if (value == nullptr) return false;
    *value = reservedWord2_;
    return true;
  }
  std::uint8_t GetBusCount() const { return busCount_; }
  const std::string& GetReservedText1() const { return reservedText1_; }
  const std::string& GetReservedText2() const { return reservedText2_; }
  const std::string& GetReservedText3() const { return reservedText3_; }
  std::uint32_t GetAdapterScsiId() const { return adapterScsiId_; }
  std::uint8_t GetReservedByte() const { return reservedByte_; }
  const NodeList<CScsiBus>& GetBusList() const { return busList_; }

 private:
  // Opens the port device to learn whether the port exists, then creates its bus.
  void Discover();

  std::uint8_t portNumber_;
  bool present_ = false;
  bool ideFlag_ = false;
  std::uint8_t status_ = 1;
  std::string driverName_;
  std::string description_;
  std::uint16_t reservedShort1_ = 0;
  std::uint16_t reservedShort2_ = 0;
  std::uint32_t reservedWord1_ = 0;
  std::uint32_t ioAddress_ = 0;
  std::uint8_t typeCode_ = 1;
  std::uint8_t interfaceType_ = 1;
  std::uint32_t reservedWord2_ = 0;
  std::uint8_t busCount_ = 0;
  std::string reservedText1_;
  std::string reservedText2_;
  std::string reservedText3_;
  std::uint32_t adapterScsiId_ = 0;
  std::uint8_t reservedByte_ = 0;
  NodeList<CScsiBus> busList_;
};

}  // namespace tlx

#endif  // TLXSCAN_CONTROLLER_NT_SCSI_CONTROLLER_H
