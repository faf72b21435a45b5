/*
 * Turns the JSON objects that describe SCSI units, ASPI targets and disk geometry into the
 * simulator's own structures. ReadPortUnit and ReadAspiTarget read their address keys, then share
 * ReadUnitBody, which either connects to a real target or builds the INQUIRY data and canned
 * replies from the file. Problems go to the shared JsonReader, which keeps the first one, so the
 * functions mostly read straight on and the caller must check it before using a result. Key lists
 * are fixed when each JsonObject is made, so a newly read key must be listed there too.
 */
#include "json_units.h"

#include <cstdint>

#include "remote_target.h"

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

// A device type by name or number; numbers up to `max` (31 for INQUIRY data,
// 255 for the byte an ASPI manager reports).
std::uint8_t ReadDeviceType(JsonReader& reader, const JsonNode& node, std::uint8_t max = 0x1F) {
  // A string is tried as a name first. One starting with "0x" falls through to the numeric read,
  // so "0x05" and "cdrom" both give 5, while any other unknown string fails with the list of
  // names.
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
  return static_cast<std::uint8_t>(reader.Unsigned(node, max));
}

// A reply given as hex, as null (absent), or as an object that `build` turns
// into bytes.
using ReplyBuilder = Bytes (*)(JsonReader&, const JsonNode&);

// The two optional layers keep three cases apart: an empty outer one means the key was not given,
// a full outer one holding an empty inner one means an explicit null, and otherwise the inner one
// holds the bytes. Collapsing them would lose the difference between "not mentioned" and "absent".
std::optional<std::optional<Bytes>> ReadReply(const JsonObject& object, std::string_view key,
                                              ReplyBuilder build) {
  auto node = object.Get(key);
  if (!node) return std::nullopt;
  if (node->value().is_null()) return std::optional<Bytes>{};
  if (build && node->value().is_object()) {
    return std::optional<Bytes>{build(object.reader(), *node)};
  }
  // An object also arrives here when `build` is null, and is then read as hex like any other
  // value.
  return std::optional<Bytes>{object.reader().Hex(*node, kMaxReplyBytes)};
}

// Each key left out keeps its default, so an empty object gives the page for byte 0x1C with a
// block descriptor length of 8.
Bytes BuildModePage(JsonReader& reader, const JsonNode& node) {
  JsonObject object(reader, node, {"pageByte", "blockDescriptorLength"});
  std::uint8_t pageByte = 0x1C, blockDescriptorLength = 8;
  object.ReadUnsigned("pageByte", pageByte);
  object.ReadUnsigned("blockDescriptorLength", blockDescriptorLength);
  return MakeModePage1C(pageByte, blockDescriptorLength);
}

Bytes BuildLogPage(JsonReader& reader, const JsonNode& node) {
  JsonObject object(reader, node, {"asc", "ascq", "pageLength"});
  std::uint8_t asc = 0, ascq = 0, pageLength = 8;
  object.ReadUnsigned("asc", asc);
  object.ReadUnsigned("ascq", ascq);
  object.ReadUnsigned("pageLength", pageLength);
  return MakeLogPage2F(asc, ascq, pageLength);
}

// Takes the address of the last block, not the number of blocks: 2097152 blocks of 512 bytes are
// written as lastBlock 2097151. That key has no sensible default and is required.
Bytes BuildReadCapacity(JsonReader& reader, const JsonNode& node) {
  JsonObject object(reader, node, {"lastBlock", "blockLength"});
  std::uint32_t lastBlock = 0, blockLength = 512;
  if (auto last = object.Require("lastBlock")) {
    lastBlock = static_cast<std::uint32_t>(reader.Unsigned(*last, 0xFFFFFFFF));
  }
  object.ReadUnsigned("blockLength", blockLength);
  return MakeReadCapacity(lastBlock, blockLength);
}

// JsonObject treats an unlisted key as an error, so every object passed to ReadUnitReplies needs
// its key list extended this way.
std::vector<std::string_view> WithReplyKeys(std::vector<std::string_view> keys) {
  keys.insert(keys.end(), kUnitReplyKeys.begin(), kUnitReplyKeys.end());
  return keys;
}

// The identity keys of a unit (its INQUIRY data, raw or built) and the
// failure-prediction short form.
const std::vector<std::string_view> kIdentityKeys = {
    "inquiry",   "type",         "vendor",    "product",           "revision",
    "removable", "inquiryByte7", "nulPadded", "failurePrediction", "predictsFailure"};

std::vector<std::string_view> UnitKeys(std::vector<std::string_view> keys) {
  keys.insert(keys.end(), kIdentityKeys.begin(), kIdentityKeys.end());
  keys.push_back("target");
  return WithReplyKeys(std::move(keys));
}

// A unit that is a real target: everything it answers comes from the target,
// so none of the keys that describe answers may be given with it.
void ReadRemoteUnit(const JsonObject& object, Unit& unit) {
  JsonReader& reader = object.reader();
  // These checks come before the connection, so a file that mixes "target" with described answers
  // is refused without a login being tried.
  for (const auto& key : kIdentityKeys) object.Exclusive("target", key);
  for (const auto& key : kUnitReplyKeys) object.Exclusive("target", key);
  const auto found = object.Get("target");
  if (!found || reader.failed()) return;
  const JsonNode& node = *found;
  const std::string url = reader.Text(node, kMaxTextLength);
  if (reader.failed()) return;
  // The URL is checked before Connect, so a machine file cannot make the simulator log in to a
  // host beyond loopback.
  if (!IsLoopbackTargetUrl(url)) {
    reader.Fail(node,
                "\"target\" must be an iscsi:// URL of a target on loopback "
                "(iscsi://127.0.0.1:PORT/IQN/LUN), not \"" +
                    url + "\"");
    return;
  }
  if (!RemoteTarget::Supported()) {
    reader.Fail(node,
                "\"target\" needs a simulator built with iSCSI support (libiscsi was not "
                "found when this one was built)");
    return;
  }
  unit.remote = RemoteTarget::Connect(url);
  // Copied into the unit so that code which looks at the INQUIRY data, such as the device type in
  // ReadAspiTarget, works alike for real and described units.
  unit.inquiry = unit.remote->inquiry();
}

// Fills the identity and replies of `unit` from a unit object.
void ReadUnitBody(const JsonObject& object, Unit& unit) {
  JsonReader& reader = object.reader();
  // A real target ends the read here: neither the identity keys nor the reply keys below are
  // applied to it.
  if (object.Has("target")) {
    ReadRemoteUnit(object, unit);
    return;
  }
  // Raw INQUIRY bytes already contain these fields, so giving both is an error. The
  // failure-prediction keys are not in this list and may go with either form.
  for (const char* key :
       {"type", "vendor", "product", "revision", "removable", "inquiryByte7", "nulPadded"}) {
    object.Exclusive("inquiry", key);
  }
  if (object.Has("inquiry")) {
    unit.inquiry = reader.Hex(*object.Get("inquiry"), kMaxReplyBytes);
  } else if (auto type = object.Get("type")) {
    const std::uint8_t deviceType = ReadDeviceType(reader, *type);
    std::string vendor, product, revision;
    bool removable = false, nulPadded = false;
    std::uint8_t byte7 = 0x32;
    // The limits 8, 16 and 4 are the widths of the vendor, product and revision fields in standard
    // INQUIRY data.
    object.ReadText("vendor", vendor, 8);
    object.ReadText("product", product, 16);
    object.ReadText("revision", revision, 4);
    object.ReadBool("removable", removable);
    object.ReadUnsigned("inquiryByte7", byte7);
    object.ReadBool("nulPadded", nulPadded);
    unit.inquiry = MakeInquiry(deviceType, vendor, product, revision, removable, byte7, nulPadded);
  } else {
    reader.Fail(object.node(), "missing key \"type\" (or \"inquiry\")");
  }

  bool failurePrediction = false, predictsFailure = false;
  object.ReadBool("failurePrediction", failurePrediction);
  object.ReadBool("predictsFailure", predictsFailure);
  if (predictsFailure && !failurePrediction) {
    // The dereference is sound because `predictsFailure` can be true only if its key was there.
    reader.FailAtKey(*object.Get("predictsFailure"),
                     "\"predictsFailure\" needs \"failurePrediction\": true");
  }
  // The short form supplies both pages together: the log page carries ASC 0x5D when failure is
  // predicted and 0 when the unit is healthy.
  if (failurePrediction) {
    unit.modePage1C = MakeModePage1C();
    unit.logPage2F = MakeLogPage2F(predictsFailure ? kPredictedFailureAsc : 0, 0);
  }
  // Applied last, so that replies spelled out in the file come after the pages set by the short
  // form.
  ReadUnitReplies(object).ApplyTo(unit);
}

}  // namespace

UnitReplies ReadUnitReplies(const JsonObject& object) {
  JsonReader& reader = object.reader();
  UnitReplies replies;
  object.Exclusive("serial", "serialNumberPage");
  replies.serialNumberPage = ReadReply(object, "serialNumberPage", nullptr);
  object.ReadText("serial", replies.serial, kMaxSerialLength);
  replies.modePage1C = ReadReply(object, "modePage1C", BuildModePage);
  replies.logPage2F = ReadReply(object, "logPage2F", BuildLogPage);
  replies.readCapacity = ReadReply(object, "readCapacity", BuildReadCapacity);
  // A missing key leaves the optional unset, while an empty array stores an empty set. Repeated
  // opcodes simply merge, unlike in the two maps below, where a repeat would carry a conflicting
  // value.
  const auto readOpcodes = [&](const char* key, std::optional<std::set<std::uint8_t>>& into) {
    const auto opcodes = object.Get(key);
    if (!opcodes) return;
    std::set<std::uint8_t> codes;
    for (const JsonNode& code : reader.Elements(*opcodes, 256)) {
      codes.insert(static_cast<std::uint8_t>(reader.Unsigned(code, 0xFF)));
    }
    into = std::move(codes);
  };
  readOpcodes("checkConditionOpcodes", replies.checkConditionOpcodes);
  readOpcodes("neverCompleteOpcodes", replies.neverCompleteOpcodes);
  readOpcodes("ioErrorOpcodes", replies.ioErrorOpcodes);
  if (auto commands = object.Get("commandSeconds")) {
    std::map<std::uint8_t, std::uint32_t> seconds;
    for (const JsonNode& command : reader.Elements(*commands, 256)) {
      const JsonObject entry(reader, command, {"opcode", "seconds"});
      std::uint8_t opcode = 0;
      if (auto code = entry.Require("opcode")) {
        opcode = static_cast<std::uint8_t>(reader.Unsigned(*code, 0xFF));
        // After a failed read the opcode is only a default, so it is not compared. Otherwise a
        // second entry for 0x12 fails at its own "opcode" value, reported in decimal as "opcode 18
        // given twice".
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
  if (auto commands = object.Get("checkConditionSense")) {
    std::map<std::uint8_t, Bytes> senses;
    for (const JsonNode& command : reader.Elements(*commands, 256)) {
      const JsonObject entry(reader, command, {"opcode", "sense"});
      std::uint8_t opcode = 0;
      if (auto code = entry.Require("opcode")) {
        opcode = static_cast<std::uint8_t>(reader.Unsigned(*code, 0xFF));
        if (!reader.failed() && senses.count(opcode) != 0) {
          reader.Fail(*code, "opcode " + std::to_string(opcode) + " given twice");
        }
      }
      if (auto sense = entry.Require("sense")) senses[opcode] = reader.Hex(*sense, 255);
    }
    replies.checkConditionSense = std::move(senses);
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

namespace {

// The Int 13h geometry an adapter's BIOS gives a disk it measured with READ
// CAPACITY at boot: 64 heads of 32 sectors up to 1 GiB, 255 of 63 above.
void SetBiosGeometry(AspiTarget& target) {
  static constexpr std::uint8_t kReadCapacity10[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The caller must have set `remote`. On this and every other early return, heads and sectors
  // keep the values they had.
  if (!target.unit.remote->answeredAtLogin()) return;
  const RemoteReply reply = target.unit.remote->Execute(kReadCapacity10, sizeof kReadCapacity10,
                                                        DataDirection::In, 8, nullptr);
  if (!reply.answered || reply.status != 0 || reply.data.size() < 8) return;
  // READ CAPACITY (10) returns two big-endian 32-bit numbers: the last block address at byte 0 and
  // the block length at byte 4. Each byte is widened before its shift so that the top one does not
  // run into the sign bit of an int.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{reply.data[at]} << 24) | (std::uint32_t{reply.data[at + 1]} << 16) |
           (std::uint32_t{reply.data[at + 2]} << 8) | reply.data[at + 3];
  };
  // Widened to 64 bits before adding 1, since a last block of 0xFFFFFFFF would otherwise wrap to
  // 0. With 512-byte blocks, last block 2097151 gives exactly 1 GiB and still counts as small;
  // 2097152 does not.
  const std::uint64_t bytes = (std::uint64_t{be32(0)} + 1) * be32(4);
  const bool small = bytes <= (std::uint64_t{1} << 30);
  target.heads = small ? 64 : 255;
  target.sectors = small ? 32 : 63;
}

}  // namespace

// The address is returned through the two references as well as stored in the unit; both are
// zeroed first, so a missing key means 0.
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
  object.Exclusive("target", "deviceType");
  ReadUnitBody(object, target.unit);
  target.unit.targetId = targetId;
  target.unit.lun = lun;
  // The low five bits of the first INQUIRY byte are the device type and the upper three a
  // qualifier, so 0x25 gives 5. Empty data, as after a problem, gives 0.
  target.deviceType = target.unit.inquiry.empty() ? 0 : target.unit.inquiry[0] & 0x1F;
  if (auto type = object.Get("deviceType")) {
    // An explicit type replaces the derived one and may use the whole byte, so the reported type
    // can disagree with the INQUIRY data.
    target.deviceType = ReadDeviceType(reader, *type, 0xFF);
  }
  object.ReadUnsigned("driveFlags", target.driveFlags);
  object.ReadUnsigned("int13Unit", target.int13Unit);
  // Giving either key turns the measurement off, so a file that sets only "heads" keeps the
  // default for sectors and no command is sent.
  if (target.unit.remote && !object.Has("heads") && !object.Has("sectors")) {
    SetBiosGeometry(target);
  }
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
    // The count is signed, so negative values are refused here by the lower bound of 0.
    geometry.cylinders = reader.Signed(*cylinders, 0, INT64_MAX);
  }
  object.ReadUnsigned("mediaType", geometry.mediaType);
  object.ReadUnsigned("tracksPerCylinder", geometry.tracksPerCylinder);
  object.ReadUnsigned("sectorsPerTrack", geometry.sectorsPerTrack);
  object.ReadUnsigned("bytesPerSector", geometry.bytesPerSector);
  return geometry;
}

// Accepts a single ASCII letter with an optional colon and returns it in upper case: "c:" and "C"
// both give 'C'. Empty text, "C:\" and "1:" give nothing.
std::optional<char> ParseDriveLetter(std::string_view text) {
  if (text.size() == 2 && text[1] == ':') text.remove_suffix(1);
  if (text.size() != 1) return std::nullopt;
  const char letter = text[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return std::nullopt;
}

}  // namespace tlx::sim
