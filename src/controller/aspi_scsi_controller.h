// ASPI host adapter N on Windows 95/98/Me: found by a host adapter inquiry,
// recognised as an IDE channel by the prefix of its identifier, identified in
// the controller type table, with its single bus.
#ifndef TLXSCAN_CONTROLLER_ASPI_SCSI_CONTROLLER_H
#define TLXSCAN_CONTROLLER_ASPI_SCSI_CONTROLLER_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "aspi/aspi_library.h"
#include "bus/scsi_bus.h"
#include "controller/node_list.h"

namespace tlx {

class CAspiScsiController {
 public:
  explicit CAspiScsiController(std::uint8_t portNumber);
  virtual ~CAspiScsiController();
  CAspiScsiController(const CAspiScsiController&) = delete;
  CAspiScsiController& operator=(const CAspiScsiController&) = delete;

  // Resets the identification attributes, inquires the host adapter,
  // identifies it and adds its bus.
  virtual void Identify();

  // The host adapters 0, 1, 2, ... up to the first whose inquiry fails, whose
  // identifier begins with `prefix`, ignoring case.
  std::uint32_t CountAdaptersWithPrefix(std::string_view prefix);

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
  // Creates bus 0 and keeps it when it is present.
  void AddBus();

  std::uint8_t portNumber_;
  bool present_ = true;
  bool ideFlag_ = false;
  std::unique_ptr<CAspiLibrary> library_;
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

#endif  // TLXSCAN_CONTROLLER_ASPI_SCSI_CONTROLLER_H
