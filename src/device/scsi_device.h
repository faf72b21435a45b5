// The family-neutral node of one target id on a bus. Its constructor chooses the family and creates
// that family's implementation (FamilyNode); the queries read what it found through Attributes().
// Without an implementation the node holds the start values and is absent.
#ifndef TLXSCAN_DEVICE_SCSI_DEVICE_H
#define TLXSCAN_DEVICE_SCSI_DEVICE_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/condition.h"
#include "common/family_node.h"
#include "common/record_image.h"
#include "common/unit_address.h"
#include "device/device_attributes.h"
#include "tlxscan.h"

namespace tlx {

class CAspiScsiDevice;
class CNtScsiDevice;

class CScsiDevice {
 public:
  // `portDeviceName` may be null; the NT device then builds its own.
  CScsiDevice(const UnitAddress& address, const std::string* portDeviceName);
  ~CScsiDevice();
  CScsiDevice(const CScsiDevice&) = delete;
  CScsiDevice& operator=(const CScsiDevice&) = delete;

  bool IsPresent() const { return family_.Attributes().present; }
  // Frees the implementation, which frees its logical units first.
  void Destroy();
  // The worst Condition of the logical units, starting from the Condition
  // the device's own status maps to.
  std::uint8_t RollUpCondition();

  const DeviceAttributes& Attributes() const { return family_.Attributes(); }
  std::uint8_t GetTargetId() const { return family_.Attributes().targetId; }
  const NodeList<CScsiLun>& GetLunList() const { return family_.Attributes().lunList; }

  // The Condition the device query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

  // The bytes of the node's record that do not change after discovery.
  RecordImage<TLXSCAN_DEVICE_RECORD_SIZE>& Image() { return image_; }

 private:
  std::uint8_t lastReportedCondition_ = kConditionOther;
  RecordImage<TLXSCAN_DEVICE_RECORD_SIZE> image_;
  FamilyNode<DeviceAttributes, CNtScsiDevice, CAspiScsiDevice> family_;
};

}  // namespace tlx

#endif  // TLXSCAN_DEVICE_SCSI_DEVICE_H
