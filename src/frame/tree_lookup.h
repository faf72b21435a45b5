// Turns a query's key into a node of the tree. Every lookup builds the
// registry first when it is not built; they run only under the registry lock.
// The nodes returned are owned by the tree and stay valid until CleanUpScsi.
#ifndef TLXSCAN_FRAME_TREE_LOOKUP_H
#define TLXSCAN_FRAME_TREE_LOOKUP_H

#include <cstdint>

#include "bus/scsi_bus.h"
#include "controller/scsi_controller.h"
#include "device/scsi_device.h"
#include "lun/scsi_lun.h"

namespace tlx {

// Selector 0 numbers the controllers that are not IDE channels, in port order.
// Selector 1 numbers the IDE channels: the primary channel (0x1F0) answers to
// key 0, the secondary (0x170) to key 1, any other to its position among them.
// Selectors 2 to 255 number all controllers in port order.
CScsiController* FindController(std::uint8_t selector, std::uint8_t key);

// The controller's, then the bus's and the device's first child with that
// number in list order.
CScsiBus* FindBusByKey(std::uint8_t selector, std::uint8_t key, std::uint8_t busNumber);
CScsiDevice* FindDeviceByKey(std::uint8_t selector, std::uint8_t key, std::uint8_t busNumber,
                             std::uint8_t targetId);
CScsiLun* FindLunByKey(std::uint8_t selector, std::uint8_t key, std::uint8_t busNumber,
                       std::uint8_t targetId, std::uint8_t lun);

}  // namespace tlx

#endif  // TLXSCAN_FRAME_TREE_LOOKUP_H
