// The platform-neutral node of one host adapter. It owns the implementation
// its platform calls for and passes every attribute read through to it. On
// Windows 95/98/Me the implementation asks ASPI for Win32.
#ifndef TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H
#define TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H

#include <cstdint>
#include <memory>
#include <string>

#include "controller/node_list.h"

namespace tlx {

class CAspiScsiController;
class CNtScsiController;
class CScsiBus;

class CScsiController {
 public:
  explicit CScsiController(std::uint8_t portNumber);
  ~CScsiController();
  CScsiController(const CScsiController&) = delete;
  CScsiController& operator=(const CScsiController&) = delete;

  bool IsPresent() const;
  // Frees the implementation and with it every bus below.
  void Destroy();
  // The worst Condition of the buses, starting from the controller's status.
  std::uint8_t RollUpCondition();

  std::uint8_t GetPortNumber() const;
  bool GetIdeFlag() const;
  std::uint8_t GetStatus() const;
  const std::string& GetDriverName() const;
  const std::string& GetDescription() const;
  std::uint16_t GetReservedShort1() const;
  std::uint16_t GetReservedShort2() const;
  std::uint32_t GetReservedWord1() const;
  std::uint32_t GetIoAddress() const;
  std::uint8_t GetTypeCode() const;
  std::uint8_t GetInterfaceType() const;
  // Stores the value through `value` when it is not null; true when it stored.
  bool GetReservedWord2(std::uint32_t* value) const;
  std::uint8_t GetBusCount() const;
  const std::string& GetReservedText1() const;
  const std::string& GetReservedText2() const;
  const std::string& GetReservedText3() const;
  std::uint32_t GetAdapterScsiId() const;
  std::uint8_t GetReservedByte() const;
  // The buses, empty without an implementation.
  const NodeList<CScsiBus>& GetBusList() const;

  std::uint8_t GetCondition() const { return condition_; }
  // The Condition the controller query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

 private:
  std::unique_ptr<CNtScsiController> nt_;
  std::unique_ptr<CAspiScsiController> aspi_;
  std::uint8_t condition_ = 1;
  std::uint8_t lastReportedCondition_ = 1;
};

}  // namespace tlx

#endif  // TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H
