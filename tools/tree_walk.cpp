#include "tree_walk.h"

#include "tlxscan.h"

namespace tlx::tool {
namespace {

constexpr unsigned kKeyCount = 256;  // every value of a key byte

// INQUIRY strings come padded with blanks to their width; the inventory shows
// them without (the query command shows the bytes as they are).
std::optional<std::string> Trimmed(std::optional<std::string> text) {
  if (text) {
    const std::size_t end = text->find_last_not_of(' ');
    text->erase(end == std::string::npos ? 0 : end + 1);
  }
  return text;
}

class Walker {
 public:
  explicit Walker(LibraryClient& library) : library_(library) {}

  Inventory Walk() {
    // Selector 2 numbers every controller 0, 1, ... without gaps.
    for (unsigned key = 0; key < kKeyCount; ++key) {
      Record record = Read(Layer::kController, {Byte(key)}, kAllControllers);
      if (record.status == TLXSCAN_QUERY_NOT_FOUND) break;
      identities_.push_back(Identity(record));
      inventory_.controllers.push_back(Controller(Byte(key), record));
    }
    AssignScsiKeys();
    AssignIdeKeys();
    return std::move(inventory_);
  }

 private:
  static std::uint8_t Byte(unsigned value) { return static_cast<std::uint8_t>(value); }

  Record Read(Layer layer, const std::vector<std::uint8_t>& key, std::uint32_t selector) {
    ++inventory_.queries;
    return library_.ReadWhole(layer, key, selector);
  }

  // A controller's record without its Condition: what the other selectors'
  // answers are matched by. Read without the Condition, so that matching
  // runs no roll-up and no broadcast.
  static std::vector<std::uint8_t> Identity(const Record& record) {
    return std::vector<std::uint8_t>(record.bytes.begin() + 1, record.bytes.end());
  }
  std::optional<std::vector<std::uint8_t>> IdentityUnder(std::uint32_t selector, unsigned key) {
    ++inventory_.queries;
    const Record record = library_.Read(Layer::kController, {Byte(key)}, 1,
                                        Info(Layer::kController).recordSize - 1, selector);
    if (record.status != TLXSCAN_QUERY_OK) return std::nullopt;
    return Identity(record);
  }

  // Selector 0 numbers the SCSI controllers in port order, so its answers
  // are matched in order against the controllers after the last match.
  void AssignScsiKeys() {
    std::size_t next = 0;
    for (unsigned key = 0; key < kKeyCount; ++key) {
      const auto identity = IdentityUnder(kScsiControllers, key);
      if (!identity) continue;
      for (std::size_t i = next; i < identities_.size(); ++i) {
        if (identities_[i] == *identity && !inventory_.controllers[i].scsiKey) {
          inventory_.controllers[i].scsiKey = Byte(key);
          next = i + 1;
          break;
        }
      }
    }
  }

  // Selector 1 gives the primary and secondary channel keys 0 and 1 and the
  // other IDE controllers their position, so its answers can come in any
  // order and some channels may not be reachable at all.
  void AssignIdeKeys() {
    for (unsigned key = 0; key < kKeyCount; ++key) {
      const auto identity = IdentityUnder(kIdeChannels, key);
      if (!identity) continue;
      for (std::size_t i = 0; i < identities_.size(); ++i) {
        ControllerInfo& controller = inventory_.controllers[i];
        if (identities_[i] == *identity && !controller.ideKey && !controller.scsiKey) {
          controller.ideKey = Byte(key);
          break;
        }
      }
    }
  }

  ControllerInfo Controller(std::uint8_t key, const Record& record) {
    ControllerInfo controller;
    controller.key = key;
    controller.queryStatus = record.status;
    controller.condition = record.Number(TLXSCAN_CONTROLLER_CONDITION_OFFSET);
    controller.status = record.Number(TLXSCAN_CONTROLLER_STATUS_OFFSET);
    controller.driverName = Trimmed(record.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET));
    controller.description = Trimmed(record.Text(TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET));
    controller.ioAddress = record.Number(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET);
    controller.typeCode = record.Number(TLXSCAN_CONTROLLER_TYPE_CODE_OFFSET);
    controller.interfaceType = record.Number(TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET);
    controller.busCount = record.Number(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET);
    controller.adapterScsiId = record.Number(TLXSCAN_CONTROLLER_ADAPTER_SCSI_ID_OFFSET);
    // Every bus has bus number 0, and a lookup takes the first match, so bus
    // 0 is the only one a key can reach.
    const Record bus = Read(Layer::kBus, {key, 0}, kAllControllers);
    if (bus.status != TLXSCAN_QUERY_NOT_FOUND) controller.buses.push_back(Bus(key, 0, bus));
    return controller;
  }

  BusInfo Bus(std::uint8_t key, std::uint8_t busNumber, const Record& record) {
    BusInfo bus;
    bus.busNumber = busNumber;
    bus.queryStatus = record.status;
    bus.condition = record.Number(TLXSCAN_BUS_CONDITION_OFFSET);
    bus.status = record.Number(TLXSCAN_BUS_STATUS_OFFSET);
    bus.initiatorId = record.Number(TLXSCAN_BUS_INITIATOR_ID_OFFSET);
    bus.controllerIoAddress = record.Number(TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_OFFSET);
    for (unsigned target = 0; target < kKeyCount; ++target) {
      const Record device = Read(Layer::kDevice, {key, busNumber, Byte(target)}, kAllControllers);
      if (device.status == TLXSCAN_QUERY_NOT_FOUND) continue;
      bus.devices.push_back(Device(key, busNumber, Byte(target), device));
    }
    return bus;
  }

  DeviceInfo Device(std::uint8_t key, std::uint8_t busNumber, std::uint8_t target,
                    const Record& record) {
    DeviceInfo device;
    device.targetId = target;
    device.queryStatus = record.status;
    device.status = record.Number(TLXSCAN_DEVICE_STATUS_OFFSET);
    device.condition = record.Number(TLXSCAN_DEVICE_CONDITION_OFFSET);
    for (unsigned lun = 0; lun < kKeyCount; ++lun) {
      const std::vector<std::uint8_t> lunKey = {key, busNumber, target, Byte(lun)};
      const Record unit = Read(Layer::kLun, lunKey, kAllControllers);
      if (unit.status == TLXSCAN_QUERY_NOT_FOUND) continue;
      device.luns.push_back(Lun(lunKey, unit));
    }
    return device;
  }

  LunInfo Lun(const std::vector<std::uint8_t>& key, const Record& record) {
    LunInfo lun;
    lun.lun = key[3];
    lun.queryStatus = record.status;
    lun.unitStatus = record.Number(TLXSCAN_LUN_UNIT_STATUS_OFFSET);
    lun.condition = record.Number(TLXSCAN_LUN_CONDITION_OFFSET);
    lun.deviceType = record.Number(TLXSCAN_LUN_DEVICE_TYPE_OFFSET);
    lun.productId = Trimmed(record.Text(TLXSCAN_LUN_PRODUCT_ID_OFFSET));
    lun.revision = Trimmed(record.Text(TLXSCAN_LUN_REVISION_OFFSET));
    lun.vendorId = Trimmed(record.Text(TLXSCAN_LUN_VENDOR_ID_OFFSET));
    lun.serialNumber = Trimmed(record.Text(TLXSCAN_LUN_SERIAL_NUMBER_OFFSET));
    lun.busWidth = record.Number(TLXSCAN_LUN_BUS_WIDTH_OFFSET);
    lun.ieSupported = record.Number(TLXSCAN_LUN_IE_SUPPORTED_OFFSET);
    lun.ieSenseCode = record.Number(TLXSCAN_LUN_IE_SENSE_CODE_OFFSET);
    lun.removable = record.Number(TLXSCAN_LUN_REMOVABLE_OFFSET);
    const Record disk = Read(Layer::kDisk, key, kAllControllers);
    if (disk.status != TLXSCAN_QUERY_NOT_FOUND) {
      DiskInfo info;
      info.queryStatus = disk.status;
      info.unitStatus = disk.Number(TLXSCAN_DISK_UNIT_STATUS_OFFSET);
      info.sizeMib = disk.Number(TLXSCAN_DISK_SIZE_OFFSET);
      info.bytesPerSector = disk.Number(TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET);
      info.driveLetters = disk.Number(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET);
      lun.disk = info;
    }
    return lun;
  }

  LibraryClient& library_;
  Inventory inventory_;
  std::vector<std::vector<std::uint8_t>> identities_;  // by selector-2 key
};

}  // namespace

Inventory WalkTree(LibraryClient& library) {
  return Walker(library).Walk();
}

bool DriveNotOpened(const LunInfo& lun) {
  return lun.queryStatus == TLXSCAN_QUERY_OK && !lun.disk &&
         (lun.deviceType == TLXSCAN_DEVICE_TYPE_DIRECT_ACCESS ||
          lun.deviceType == TLXSCAN_DEVICE_TYPE_OPTICAL_MEMORY);
}

}  // namespace tlx::tool
