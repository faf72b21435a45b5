// The inventory: the whole tree as the exported queries show it, read with
// selector 2 (every controller in port order), with the keys under which the
// SCSI selector (0) and the IDE selector (1) reach each controller.
#ifndef TLXSCAN_TOOLS_TREE_WALK_H
#define TLXSCAN_TOOLS_TREE_WALK_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library_client.h"

namespace tlx::tool {

// Every value is absent when its field was not written.
struct DiskInfo {
  std::uint32_t queryStatus = 0;
  std::optional<std::uint32_t> unitStatus;
  std::optional<std::uint32_t> sizeMib;
  std::optional<std::uint32_t> bytesPerSector;
  std::optional<std::uint32_t> driveLetters;  // bit n for letter A + n
};

struct LunInfo {
  std::uint8_t lun = 0;
  std::uint32_t queryStatus = 0;
  std::optional<std::uint32_t> unitStatus;
  std::optional<std::uint32_t> condition;
  std::optional<std::uint32_t> deviceType;
  std::optional<std::string> vendorId;
  std::optional<std::string> productId;
  std::optional<std::string> revision;
  std::optional<std::string> serialNumber;
  std::optional<std::uint32_t> busWidth;
  std::optional<std::uint32_t> ieSupported;
  std::optional<std::uint32_t> ieSenseCode;
  std::optional<std::uint32_t> removable;
  std::optional<DiskInfo> disk;  // absent: the unit has no disk (status 10)
};

struct DeviceInfo {
  std::uint8_t targetId = 0;
  std::uint32_t queryStatus = 0;
  std::optional<std::uint32_t> status;
  std::optional<std::uint32_t> condition;
  std::vector<LunInfo> luns;
};

struct BusInfo {
  std::uint8_t busNumber = 0;
  std::uint32_t queryStatus = 0;
  std::optional<std::uint32_t> condition;
  std::optional<std::uint32_t> status;
  std::optional<std::uint32_t> initiatorId;
  std::optional<std::uint32_t> controllerIoAddress;
  std::vector<DeviceInfo> devices;
};

struct ControllerInfo {
  std::uint8_t key = 0;                 // under selector 2
  std::optional<std::uint8_t> scsiKey;  // under selector 0
  std::optional<std::uint8_t> ideKey;   // under selector 1
  std::uint32_t queryStatus = 0;
  std::optional<std::uint32_t> condition;
  std::optional<std::uint32_t> status;
  std::optional<std::string> driverName;
  std::optional<std::string> description;
  std::optional<std::uint32_t> ioAddress;
  std::optional<std::uint32_t> typeCode;
  std::optional<std::uint32_t> interfaceType;
  std::optional<std::uint32_t> busCount;
  std::optional<std::uint32_t> adapterScsiId;
  std::vector<BusInfo> buses;
};

struct Inventory {
  std::vector<ControllerInfo> controllers;
  std::size_t queries = 0;  // exported calls the walk made
};

inline constexpr std::uint32_t kAllControllers = 2;  // selector: every controller, port order
inline constexpr std::uint32_t kScsiControllers = 0;
inline constexpr std::uint32_t kIdeChannels = 1;

// Reads the whole tree. Every controller's record is read whole, Condition
// included, so the walk runs the roll-ups (and may broadcast) as any client
// reading the Conditions does. Target ids and LUNs are probed 0 to 255: a
// probe of a node that does not exist costs a lookup in the cached tree.
Inventory WalkTree(LibraryClient& library);

// A direct-access or optical-memory unit without a disk record: on Windows NT
// its physical drive could not be opened (no administrator rights, or a gap in
// the drive numbers before it), so its serial number and failure prediction
// were never read and its unit status 1 says nothing about the unit. (On
// Windows 95/98/Me every such unit has its disk.)
bool DriveNotOpened(const LunInfo& lun);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_TREE_WALK_H
