// The family-neutral node of one host adapter. Its constructor chooses the family and creates that
// family's implementation (FamilyNode); the queries read what that implementation found through
// Attributes(). Without an implementation (an allocation that failed) the node holds the start
// values and is absent.
#ifndef TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H
#define TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H

#include <cstdint>
#include <memory>

#include "common/condition.h"
#include "common/family_node.h"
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

  bool IsPresent() const { return family_.Attributes().present; }
  // Frees the implementation and with it every bus below.
  void Destroy();
  // The worst Condition of the buses, starting from the controller's status.
  std::uint8_t RollUpCondition();

  const ControllerAttributes& Attributes() const { return family_.Attributes(); }
  const NodeList<CScsiBus>& GetBusList() const { return family_.Attributes().busList; }

  // The Condition the controller query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

  // The bytes of the node's record that do not change after discovery.
  RecordImage<TLXSCAN_CONTROLLER_RECORD_SIZE>& Image() { return image_; }

 private:
  std::uint8_t lastReportedCondition_ = kConditionOther;
  RecordImage<TLXSCAN_CONTROLLER_RECORD_SIZE> image_;
  FamilyNode<ControllerAttributes, CNtScsiController, CAspiScsiController> family_;
};

}  // namespace tlx

#endif  // TLXSCAN_CONTROLLER_SCSI_CONTROLLER_H
