#include "frame/tree_lookup.h"

#include "common/controller_numbers.h"
#include "frame/controller_registry.h"
#include "lun/scsi_lun.h"
#include "tlxscan.h"

namespace tlx {
namespace {

constexpr std::uint8_t kScsiControllers = TLXSCAN_SELECTOR_SCSI;
constexpr std::uint8_t kIdeChannels = TLXSCAN_SELECTOR_IDE;

// The two channel addresses answer to their fixed keys only; any other IDE
// channel answers to its position among the IDE channels.
bool IdeChannelAnswers(const CScsiController& channel, std::uint8_t key, std::uint8_t position) {
  const std::uint32_t ioAddress = channel.Attributes().ioAddress;
  if (ioAddress == kPrimaryIdeAddress) return key == 0;
  if (ioAddress == kSecondaryIdeAddress) return key == 1;
  return position == key;
}

// The first node in list order whose number, as `number` reads it, is `wanted`.
template <typename Node, typename Number>
Node* FindByNumber(const NodeList<Node>& list, std::uint8_t wanted, Number number) {
  for (const std::unique_ptr<Node>& node : list) {
    if (number(*node) == wanted) return node.get();
  }
  return nullptr;
}

}  // namespace

CScsiController* FindController(std::uint8_t selector, std::uint8_t key) {
  EnsureControllerRegistry();
  const ControllerRegistry& registry = TheControllerRegistry();
  // Selector 0 and selectors 2 to 255 number their controllers by position in
  // port order, and the tree does not change until it is released: the
  // position is an index.
  if (selector == kScsiControllers) {
    return key < registry.scsiControllers.size() ? registry.scsiControllers[key] : nullptr;
  }
  if (selector != kIdeChannels) {
    return key < registry.controllerList.size() ? registry.controllerList[key].get() : nullptr;
  }
  std::uint8_t position = 0;
  for (const std::unique_ptr<CScsiController>& controller : registry.controllerList) {
    if (!controller->Attributes().ideFlag) continue;
    if (IdeChannelAnswers(*controller, key, position)) return controller.get();
    ++position;
  }
  return nullptr;
}

namespace {

// The steps below the controller, on a registry that is built.
CScsiBus* BusOf(const CScsiController* controller, std::uint8_t busNumber) {
  if (controller == nullptr) return nullptr;
  return FindByNumber(controller->GetBusList(), busNumber,
                      [](CScsiBus& bus) { return bus.GetBusNumber(); });
}

CScsiDevice* DeviceOf(const CScsiBus* bus, std::uint8_t targetId) {
  if (bus == nullptr) return nullptr;
  return FindByNumber(bus->GetDeviceList(), targetId,
                      [](CScsiDevice& device) { return device.GetTargetId(); });
}

CScsiLun* LunOf(const CScsiDevice* device, std::uint8_t lun) {
  if (device == nullptr) return nullptr;
  return FindByNumber(device->GetLunList(), lun,
                      [](CScsiLun& unit) { return unit.GetLunNumber(); });
}

}  // namespace

// FindController builds the registry; the steps below it need not check again.
CScsiBus* FindBusByKey(std::uint8_t selector, std::uint8_t key, std::uint8_t busNumber) {
  return BusOf(FindController(selector, key), busNumber);
}

CScsiDevice* FindDeviceByKey(std::uint8_t selector, std::uint8_t key, std::uint8_t busNumber,
                             std::uint8_t targetId) {
  return DeviceOf(BusOf(FindController(selector, key), busNumber), targetId);
}

CScsiLun* FindLunByKey(std::uint8_t selector, std::uint8_t key, std::uint8_t busNumber,
                       std::uint8_t targetId, std::uint8_t lun) {
  return LunOf(DeviceOf(BusOf(FindController(selector, key), busNumber), targetId), lun);
}

}  // namespace tlx
