#include "json_units.h"

#include <cstdint>

namespace tlx::sim {

namespace {

struct DeviceTypeName {
  std::string_view name;
  std::uint8_t type;
};

// Peripheral device types by name.
constexpr DeviceTypeName kDeviceTypes[] = {
    {"disk", 0x00},    {"tape", 0x01},           {"printer", 0x02}, {"processor", 0x03},
    {"worm", 0x04},    {"cdrom", 0x05},          {"scanner", 0x06}, {"optical", 0x07},
    {"changer", 0x08}, {"communications", 0x09}, {"array", 0x0C},   {"enclosure", 0x0D},
};

constexpr std::uint8_t kPredictedFailureAsc = 0x5D;  // failure prediction threshold exceeded

std::uint8_t ReadDeviceType(JsonReader& reader, const JsonNode& node) {
  if (node.value().is_string()) {
    const auto& name = node.value().get_ref<const std::string&>();
    for (const auto& entry : kDeviceTypes) {
      if (entry.name == name) return entry.type;
    }
    if (name.rfind("0x", 0) != 0) {
      std::string names;
      for (const auto& entry : kDeviceTypes) {
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
      }
      reader.Fail(node, "unknown device type \"" + name + "\" (" + names + ", or a number)");
      return 0;
    }
  }
  return static_cast<std::uint8_t>(reader.Unsigned(node, 0x1F));
}

// A reply given as hex, as null (absent), or as an object that `build` turns
// into bytes.
using ReplyBuilder = Bytes (*)(JsonReader&, const JsonNode&);

std::optional<std::optional<Bytes>> ReadReply(const JsonObject& object, std::string_view key,
                                              ReplyBuilder build) {
  auto node = object.Get(key);
  if (!node) return std::nullopt;
  if (node->value().is_null()) return std::optional<Bytes>{};
  if (build && node->value().is_object()) {
    return std::optional<Bytes>{build(object.reader(), *node)};
  }
  return std::optional<Bytes>{object.reader().Hex(*node, kMaxReplyBytes)};
}

Bytes BuildModePage(JsonReader& reader, const JsonNode& node) {
  JsonObject object(reader, node, {"pageByte"});
  std::uint8_t pageByte = 0x1C;
  object.ReadUnsigned("pageByte", pageByte);
  return MakeModePage1C(pageByte);
}

Bytes BuildLogPage(JsonReader& reader, const JsonNode& node) {
  JsonObject object(reader, node, {"asc", "ascq", "pageLength"});
  std::uint8_t asc = 0, ascq = 0, pageLength = 8;
  object.ReadUnsigned("asc", asc);
  object.ReadUnsigned("ascq", ascq);
  object.ReadUnsigned("pageLength", pageLength);
  return MakeLogPage2F(asc, ascq, pageLength);
}

Bytes BuildReadCapacity(JsonReader& reader, const JsonNode& node) {
  JsonObject object(reader, node, {"lastBlock", "blockLength"});
  std::uint32_t lastBlock = 0, blockLength = 512;
  if (auto last = object.Require("lastBlock")) {
    lastBlock = static_cast<std::uint32_t>(reader.Unsigned(*last, 0xFFFFFFFF));
  }
  object.ReadUnsigned("blockLength", blockLength);
  return MakeReadCapacity(lastBlock, blockLength);
}

std::vector<std::string_view> WithReplyKeys(std::vector<std::string_view> keys) {
  keys.insert(keys.end(), kUnitReplyKeys.begin(), kUnitReplyKeys.end());
  return keys;
}

// The identity keys of a unit (its INQUIRY data, raw or built) and the
// failure-prediction short form.
const std::vector<std::string_view> kIdentityKeys = {
    "inquiry",        "type",      "vendor",       "product",
    "revision",       "removable", "inquiryByte7", "failurePrediction",
    "predictsFailure"};

std::vector<std::string_view> UnitKeys(std::vector<std::string_view> keys) {
  keys.insert(keys.end(), kIdentityKeys.begin(), kIdentityKeys.end());
  return WithReplyKeys(std::move(keys));
}

// Fills the identity and replies of `unit` from a unit object.
void ReadUnitBody(const JsonObject& object, Unit& unit) {
  JsonReader& reader = object.reader();
  for (const char* key : {"type", "vendor", "product", "revision", "removable", "inquiryByte7"}) {
    object.Exclusive("inquiry", key);
  }
  if (object.Has("inquiry")) {
    unit.inquiry = reader.Hex(*object.Get("inquiry"), kMaxReplyBytes);
  } else if (auto type = object.Get("type")) {
    const std::uint8_t deviceType = ReadDeviceType(reader, *type);
    std::string vendor, product, revision;
    bool removable = false;
    std::uint8_t byte7 = 0x32;
    object.ReadText("vendor", vendor, 8);
    object.ReadText("product", product, 16);
    object.ReadText("revision", revision, 4);
    object.ReadBool("removable", removable);
    object.ReadUnsigned("inquiryByte7", byte7);
    unit.inquiry = MakeInquiry(deviceType, vendor, product, revision, removable, byte7);
  } else {
    reader.Fail(object.node(), "missing key \"type\" (or \"inquiry\")");
  }

  bool failurePrediction = false, predictsFailure = false;
  object.ReadBool("failurePrediction", failurePrediction);
  object.ReadBool("predictsFailure", predictsFailure);
  if (predictsFailure && !failurePrediction) {
    reader.FailAtKey(*object.Get("predictsFailure"),
                     "\"predictsFailure\" needs \"failurePrediction\": true");
  }
  if (failurePrediction) {
    unit.modePage1C = MakeModePage1C();
    unit.logPage2F = MakeLogPage2F(predictsFailure ? kPredictedFailureAsc : 0, 0);
  }
  ReadUnitReplies(object).ApplyTo(unit);
}

}  // namespace

void UnitReplies::ApplyTo(Unit& unit) const {
  if (serialNumberPage) unit.serialNumberPage = *serialNumberPage;
  if (serial) {
    const std::uint8_t deviceType = unit.inquiry.empty() ? 0 : unit.inquiry[0] & 0x1F;
    unit.serialNumberPage = MakeSerialNumberPage(*serial, deviceType);
  }
  if (modePage1C) unit.modePage1C = *modePage1C;
  if (logPage2F) unit.logPage2F = *logPage2F;
  if (readCapacity) unit.readCapacity = *readCapacity;
  if (checkConditionOpcodes) unit.checkConditionOpcodes = *checkConditionOpcodes;
  if (commandSeconds) unit.commandSeconds = *commandSeconds;
}

UnitReplies ReadUnitReplies(const JsonObject& object) {
  JsonReader& reader = object.reader();
  UnitReplies replies;
  object.Exclusive("serial", "serialNumberPage");
  replies.serialNumberPage = ReadReply(object, "serialNumberPage", nullptr);
  object.ReadText("serial", replies.serial, kMaxSerialLength);
  replies.modePage1C = ReadReply(object, "modePage1C", BuildModePage);
  replies.logPage2F = ReadReply(object, "logPage2F", BuildLogPage);
  replies.readCapacity = ReadReply(object, "readCapacity", BuildReadCapacity);
  if (auto opcodes = object.Get("checkConditionOpcodes")) {
    std::set<std::uint8_t> codes;
    for (const JsonNode& code : reader.Elements(*opcodes, 256)) {
      codes.insert(static_cast<std::uint8_t>(reader.Unsigned(code, 0xFF)));
    }
    replies.checkConditionOpcodes = std::move(codes);
  }
  if (auto commands = object.Get("commandSeconds")) {
    std::map<std::uint8_t, std::uint32_t> seconds;
    for (const JsonNode& command : reader.Elements(*commands, 256)) {
      const JsonObject entry(reader, command, {"opcode", "seconds"});
      std::uint8_t opcode = 0;
      if (auto code = entry.Require("opcode")) {
        opcode = static_cast<std::uint8_t>(reader.Unsigned(*code, 0xFF));
        if (!reader.failed() && seconds.count(opcode) != 0) {
          reader.Fail(*code, "opcode " + std::to_string(opcode) + " given twice");
        }
      }
      if (auto time = entry.Require("seconds")) {
        seconds[opcode] = static_cast<std::uint32_t>(reader.Unsigned(*time, 0xFFFFFFFF));
      }
    }
    replies.commandSeconds = std::move(seconds);
  }
  return replies;
}

Unit ReadPortUnit(JsonReader& reader, const JsonNode& node) {
  const JsonObject object(reader, node, UnitKeys({"pathId", "targetId", "lun", "claimed"}));
  Unit unit;
  object.ReadUnsigned("pathId", unit.pathId);
  object.ReadUnsigned("targetId", unit.targetId);
  object.ReadUnsigned("lun", unit.lun);
  object.ReadBool("claimed", unit.claimed);
  ReadUnitBody(object, unit);
  return unit;
}

AspiTarget ReadAspiTarget(JsonReader& reader, const JsonNode& node, std::uint8_t& targetId,
                          std::uint8_t& lun) {
  const JsonObject object(
      reader, node,
      UnitKeys({"targetId", "lun", "deviceType", "driveFlags", "int13Unit", "heads", "sectors"}));
  AspiTarget target;
  targetId = 0;
  lun = 0;
  object.ReadUnsigned("targetId", targetId);
  object.ReadUnsigned("lun", lun);
  ReadUnitBody(object, target.unit);
  target.unit.targetId = targetId;
  target.unit.lun = lun;
  target.deviceType = target.unit.inquiry.empty() ? 0 : target.unit.inquiry[0] & 0x1F;
  if (auto type = object.Get("deviceType")) target.deviceType = ReadDeviceType(reader, *type);
  object.ReadUnsigned("driveFlags", target.driveFlags);
  object.ReadUnsigned("int13Unit", target.int13Unit);
  object.ReadUnsigned("heads", target.heads);
  object.ReadUnsigned("sectors", target.sectors);
  return target;
}

Geometry ReadGeometry(JsonReader& reader, const JsonNode& node) {
  const JsonObject object(
      reader, node,
      {"cylinders", "mediaType", "tracksPerCylinder", "sectorsPerTrack", "bytesPerSector"});
  Geometry geometry;
  if (auto cylinders = object.Get("cylinders")) {
    geometry.cylinders = reader.Signed(*cylinders, 0, INT64_MAX);
  }
  object.ReadUnsigned("mediaType", geometry.mediaType);
  object.ReadUnsigned("tracksPerCylinder", geometry.tracksPerCylinder);
  object.ReadUnsigned("sectorsPerTrack", geometry.sectorsPerTrack);
  object.ReadUnsigned("bytesPerSector", geometry.bytesPerSector);
  return geometry;
}

std::optional<char> ParseDriveLetter(std::string_view text) {
  if (text.size() == 2 && text[1] == ':') text.remove_suffix(1);
  if (text.size() != 1) return std::nullopt;
  const char letter = text[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return std::nullopt;
}

}  // namespace tlx::sim
