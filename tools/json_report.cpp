/*
 * Builds the JSON documents from scan results. InventoryJson starts at the controllers, and the
 * function for one level calls the next one down, from bus to device to LUN to disk. Members come
 * out in the order they are assigned, because Json is an ordered type. An absent optional value
 * becomes null instead of being dropped, so readers can rely on the keys being there. A command
 * adds its data to an Envelope and hands the result to WriteJson.
 */
#include "json_report.h"

#include "names.h"
#include "text_escape.h"

#ifndef TLXSCAN_TOOL_VERSION
// Used only when the build does not define the version itself.
#define TLXSCAN_TOOL_VERSION "0.0.0"
#endif

namespace tlx::tool {
namespace {

// The name function runs only for a present value, so an absent one gives null and is not mistaken
// for the name of 0.
Json NamedNumber(const std::optional<std::uint32_t>& value, std::string (*name)(std::uint32_t)) {
  return value ? Json(name(*value)) : Json(nullptr);
}

// The identifier beside a display name ("failure_predicted" beside "failure predicted").
Json NamedId(const std::optional<std::uint32_t>& value, std::string (*name)(std::uint32_t)) {
  return value ? Json(Identifier(name(*value))) : Json(nullptr);
}

// A nonzero value is true: 0 gives false, 2 gives true, absent gives null.
Json Flag(const std::optional<std::uint32_t>& value) {
  return value ? Json(*value != 0) : Json(nullptr);
}

Json Letters(const std::optional<std::uint32_t>& mask) {
  if (!mask) return nullptr;
  // Starts as an array, since a default Json is null. A mask that yields no letters then gives []
  // and stays distinct from a missing mask.
  Json letters = Json::array();
  for (const std::string& letter : DriveLetters(*mask)) letters.push_back(letter);
  return letters;
}

Json DiskJson(const DiskInfo& disk) {
  Json json;
  json["query_status"] = disk.queryStatus;
  json["unit_status"] = Nullable(disk.unitStatus);
  json["unit_status_name"] = NamedNumber(disk.unitStatus, UnitStatusName);
  json["unit_status_id"] = NamedId(disk.unitStatus, UnitStatusName);
  json["size_mib"] = Nullable(disk.sizeMib);
  json["bytes_per_sector"] = Nullable(disk.bytesPerSector);
  json["drive_letter_mask"] = Nullable(disk.driveLetters);
  json["drive_letters"] = Letters(disk.driveLetters);
  return json;
}

Json LunJson(const LunInfo& lun) {
  Json json;
  json["lun"] = lun.lun;
  json["query_status"] = lun.queryStatus;
  json["device_type"] = Nullable(lun.deviceType);
  json["device_type_name"] = NamedNumber(lun.deviceType, DeviceTypeName);
  // The text of DeviceTypeId is written as it is; the other _id members pass a display name
  // through Identifier.
  json["device_type_id"] = NamedNumber(lun.deviceType, DeviceTypeId);
  json["vendor_id"] = TextJson(lun.vendorId);
  json["product_id"] = TextJson(lun.productId);
  json["revision"] = TextJson(lun.revision);
  json["serial_number"] = TextJson(lun.serialNumber);
  json["removable"] = Flag(lun.removable);
  json["bus_width"] = Nullable(lun.busWidth);
  json["bus_width_name"] = NamedNumber(lun.busWidth, BusWidthName);
  json["bus_width_id"] = NamedId(lun.busWidth, BusWidthName);
  json["ie_supported"] = Flag(lun.ieSupported);
  json["ie_sense_code"] = Nullable(lun.ieSenseCode);
  json["unit_status"] = Nullable(lun.unitStatus);
  json["unit_status_name"] = NamedNumber(lun.unitStatus, UnitStatusName);
  json["unit_status_id"] = NamedId(lun.unitStatus, UnitStatusName);
  // Null when there is no unit status, so that "unknown" does not read as "no failure predicted".
  json["predicts_failure"] =
      lun.unitStatus ? Json(PredictsFailure(*lun.unitStatus)) : Json(nullptr);
  json["condition"] = Nullable(lun.condition);
  json["condition_name"] = NamedNumber(lun.condition, ConditionName);
  json["condition_id"] = NamedId(lun.condition, ConditionName);
  // Null for a LUN without disk data, so readers must test it before they look inside.
  json["disk"] = lun.disk ? DiskJson(*lun.disk) : Json(nullptr);
  return json;
}

Json DeviceJson(const DeviceInfo& device) {
  Json json;
  json["target_id"] = device.targetId;
  json["query_status"] = device.queryStatus;
  json["status"] = Nullable(device.status);
  json["condition"] = Nullable(device.condition);
  json["condition_name"] = NamedNumber(device.condition, ConditionName);
  json["condition_id"] = NamedId(device.condition, ConditionName);
  // Set before the loop so that a device without LUNs has [] rather than no member.
  json["luns"] = Json::array();
  for (const LunInfo& lun : device.luns) json["luns"].push_back(LunJson(lun));
  return json;
}

Json BusJson(const BusInfo& bus) {
  Json json;
  json["bus_number"] = bus.busNumber;
  json["query_status"] = bus.queryStatus;
  json["status"] = Nullable(bus.status);
  json["condition"] = Nullable(bus.condition);
  json["condition_name"] = NamedNumber(bus.condition, ConditionName);
  json["condition_id"] = NamedId(bus.condition, ConditionName);
  json["initiator_id"] = Nullable(bus.initiatorId);
  json["controller_io_address"] = Nullable(bus.controllerIoAddress);
  json["devices"] = Json::array();
  for (const DeviceInfo& device : bus.devices) json["devices"].push_back(DeviceJson(device));
  return json;
}

Json ControllerJson(const ControllerInfo& controller) {
  Json json;
  json["key"] = controller.key;
  json["scsi_key"] = Nullable(controller.scsiKey);
  json["ide_key"] = Nullable(controller.ideKey);
  json["query_status"] = controller.queryStatus;
  json["status"] = Nullable(controller.status);
  json["condition"] = Nullable(controller.condition);
  json["condition_name"] = NamedNumber(controller.condition, ConditionName);
  json["condition_id"] = NamedId(controller.condition, ConditionName);
  json["driver_name"] = TextJson(controller.driverName);
  json["description"] = TextJson(controller.description);
  json["io_address"] = Nullable(controller.ioAddress);
  json["type_code"] = Nullable(controller.typeCode);
  json["interface_type"] = Nullable(controller.interfaceType);
  json["interface_name"] = NamedNumber(controller.interfaceType, InterfaceTypeName);
  json["interface_id"] = NamedId(controller.interfaceType, InterfaceTypeName);
  json["bus_count"] = Nullable(controller.busCount);
  json["adapter_scsi_id"] = Nullable(controller.adapterScsiId);
  json["buses"] = Json::array();
  for (const BusInfo& bus : controller.buses) json["buses"].push_back(BusJson(bus));
  return json;
}

}  // namespace

Json Envelope(const std::string& command, int exitStatus,
              const std::optional<MachineInfo>& machine) {
  Json json;
  json["json_format_version"] = kJsonFormatVersion;
  // nlohmann/json reads a braced list of pairs that each start with a string as an object, not as
  // an array.
  json["tool"] = {{"name", "tlxscan"}, {"version", TLXSCAN_TOOL_VERSION}};
  json["command"] = command;
  json["exit_status"] = exitStatus;
  if (machine) {
    json["machine"] = {{"source", machine->source}, {"path", Nullable(machine->path)}};
  } else {
    json["machine"] = nullptr;
  }
  // Setting it here fixes its place ahead of the command's own members; a later assignment
  // replaces the value and keeps the position.
  json["error"] = nullptr;  // a failed run sets it
  return json;
}

Json ErrorJson(const std::string& message, const std::optional<std::string>& path,
               std::optional<int> line, std::optional<int> column) {
  Json json;
  // Our own texts and file names: written as they are; bytes that are not
  // UTF-8 are replaced when the document is written.
  json["message"] = message;
  json["path"] = Nullable(path);
  json["line"] = Nullable(line);
  json["column"] = Nullable(column);
  return json;
}

Json TextJson(const std::optional<std::string>& text) {
  // Each byte becomes the code point of the same number: 0xE9 turns into the UTF-8 bytes C3 A9.
  // Text from the hardware thus gives valid UTF-8 whatever bytes it holds.
  return text ? Json(Latin1ToUtf8(*text)) : Json(nullptr);
}

Json InventoryJson(const Inventory& inventory) {
  Json controllers = Json::array();
  for (const ControllerInfo& controller : inventory.controllers) {
    controllers.push_back(ControllerJson(controller));
  }
  return controllers;
}

void WriteJson(const Json& document, std::ostream& out) {
  // With the default strict handler dump would throw on bytes that are not UTF-8; replace writes
  // U+FFFD for them. The false leaves other non-ASCII characters unescaped.
  out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace tlx::tool
