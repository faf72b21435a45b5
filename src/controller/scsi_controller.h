// The platform-neutral node of one host adapter. Its constructor chooses the
// platform and creates the one implementation that platform calls for; the
// queries read what that implementation found through Attributes(). Without
// an implementation (an allocation that failed) the node holds the start
// values and is absent.
#ifndef TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H
#define TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H

#include <cstdint>
#include <memory>

#include "common/condition.h"
#include "common/record_image.h"
#include "controller/controller_attributes.h"
#include "tlxscan.h"

namespace tlx {

class CAspiScsiController;
class CNtScsiController;

class CScsiController {
 public:
  explicit CScsiController(std::uint8_t portNumber);
  ~CScsiController();
  CScsiController(const CScsiController&) = delete;
  CScsiController& operator=(const CScsiController&) = delete;

  bool IsPresent() const { return attributes_->present; }
  // Frees the implementation and with it every bus below.
  void Destroy();
  // The worst Condition of the buses, starting from the controller's status.
  std::uint8_t RollUpCondition();

  const ControllerAttributes& Attributes() const { return *attributes_; }
  const NodeList<CScsiBus>& GetBusList() const { return attributes_->busList; }

  // The Condition the controller query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

  // The bytes of the node's record that do not change after discovery.
  RecordImage<TLXSCAN_CONTROLLER_RECORD_SIZE>& Image() { return image_; }

 private:
  std::unique_ptr<CNtScsiController> nt_;
  std::unique_ptr<CAspiScsiController> aspi_;
  // The chosen implementation's attributes, else the start values.
  const ControllerAttributes* attributes_;
  std::uint8_t lastReportedCondition_ = kConditionOther;
  RecordImage<TLXSCAN_CONTROLLER_RECORD_SIZE> image_;
};

}  // namespace tlx

#endif  // TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H
