// The family-neutral node of one bus of a host adapter. Its constructor chooses the family and
// creates that family's implementation (FamilyNode); the queries read what it found through
// Attributes(). Without an implementation the node holds the start values and is absent.
#ifndef TLXSCAN_BUS_SCSI_BUS_H
#define TLXSCAN_BUS_SCSI_BUS_H

#include <cstdint>
#include <memory>
#include <string>

#include "bus/bus_attributes.h"
#include "common/condition.h"
#include "common/family_node.h"
#include "common/record_image.h"
#include "tlxscan.h"

namespace tlx {

class CAspiScsiBus;
class CNtScsiBus;

class CScsiBus {
 public:
  // `portDeviceName` is the port device the controller opened, or null.
  CScsiBus(std::uint8_t portNumber, std::uint8_t pathId, bool ideFlag,
           const std::string* portDeviceName);
  ~CScsiBus();
  CScsiBus(const CScsiBus&) = delete;
  CScsiBus& operator=(const CScsiBus&) = delete;

  bool IsPresent() const { return family_.Attributes().present; }
  // Frees the implementation and with it every device below.
  void Destroy();
  // The worst Condition of the devices, starting from the bus's status.
  std::uint8_t RollUpCondition();

  const BusAttributes& Attributes() const { return family_.Attributes(); }
  std::uint8_t GetBusNumber() const { return family_.Attributes().busNumber; }
  const NodeList<CScsiDevice>& GetDeviceList() const { return family_.Attributes().deviceList; }

  // The Condition the bus query last broadcast.
  std::uint8_t& LastReportedCondition() { return lastReportedCondition_; }

  // The bytes of the node's record that do not change after discovery.
  RecordImage<TLXSCAN_BUS_RECORD_SIZE>& Image() { return image_; }

 private:
  std::uint8_t lastReportedCondition_ = kConditionOther;
  RecordImage<TLXSCAN_BUS_RECORD_SIZE> image_;
  FamilyNode<BusAttributes, CNtScsiBus, CAspiScsiBus> family_;
};

}  // namespace tlx

#endif  // TLXSCAN_BUS_SCSI_BUS_H
