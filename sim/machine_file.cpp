/*
 * Builds a simulated machine from JSON text, or gives one error with its place in that text. Text
 * read from disk is passed to LoadMachineText, which turns exceptions into errors around Load;
 * Load applies the size, nesting, syntax and duplicate-key checks and then has ReadMachine walk
 * the document. One reader function per section fills its part of the Machine through a shared
 * JsonReader, which records a problem instead of throwing, so the functions test failed() before
 * they store or index what they read. Sections are read in a fixed order, because drives look up
 * units of ports already added. After a problem, Load drops the half-built machine and maps the
 * problem's JSON path back to a line and column.
 */
#include "machine_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "json_parse.h"
#include "json_positions.h"
#include "json_reader.h"
#include "json_timeline.h"
#include "json_units.h"

namespace tlx::sim {

namespace {

// The 256 ports, and likewise the 256 drives below, match the numbers 0 to 255 that ReadNumber
// hands out.
constexpr std::size_t kMaxPorts = 256;
constexpr std::size_t kMaxBuses = 255;  // NumberOfBuses is a byte
constexpr std::size_t kMaxUnitsPerPort = 256;
constexpr std::size_t kMaxDrives = 256;
constexpr std::size_t kMaxRegistryKeys = 4096;
constexpr std::size_t kMaxRegistryValues = 1024;
constexpr std::size_t kMaxAdapters = 256;
constexpr std::size_t kMaxTargets = 256;
constexpr std::size_t kMaxFaults = 1024;
// Windows registry type numbers for text, binary data and a 32-bit number. ReadRegistryValue picks
// one by the form a value is written in.
constexpr std::uint32_t kRegSz = 1, kRegBinary = 3, kRegDword = 4;

// A port or drive number: given, or one more than the previous entry's.
int ReadNumber(const JsonObject& object, int previous, std::set<int>& seen) {
  // Callers start with previous at -1, so a first entry without a number gets 0. Entries numbered
  // (none), 5, (none) become 0, 5 and 6.
  int number = previous + 1;
  if (auto node = object.Get("number")) {
    number = static_cast<int>(object.reader().Unsigned(*node, 255));
  } else if (number > 255) {
    // Reached when an entry without a number follows number 255, which would make it 256.
    object.reader().Fail(object.node(), "missing key \"number\" (numbers end at 255)");
  }
  // Nothing is entered in the set after a failure, so a bad number does not cause a second
  // complaint about a duplicate.
  if (!object.reader().failed() && !seen.insert(number).second) {
    // An implied number can collide too: entries numbered 1, 0, (none) give the third one number 1
    // again. It has no "number" value to point at, so the error then points at the whole entry.
    const auto node = object.Get("number");
    object.reader().Fail(node ? *node : object.node(),
                         "duplicate number " + std::to_string(number));
  }
  return number;
}

void ReadPorts(JsonReader& reader, const JsonNode& node, Machine& machine) {
  int previous = -1;
  std::set<int> seen;
  for (const JsonNode& entry : reader.Elements(node, kMaxPorts)) {
    const JsonObject object(reader, entry,
                            {"number", "opens", "driver", "ioAddress", "interfaceType",
                             "alignmentMask", "buses", "units", "rawInquiryData"});
    const int number = ReadNumber(object, previous, seen);
    previous = number;
    Port port;
    object.ReadBool("opens", port.opens);
    object.ReadText("driver", port.driver, kMaxTextLength);
    object.ReadUnsigned("ioAddress", port.ioAddress);
    object.ReadUnsigned("interfaceType", port.interfaceType);
    object.ReadUnsigned("alignmentMask", port.alignmentMask);
    object.ReadHex("rawInquiryData", port.rawInquiryData, kMaxReplyBytes);
    if (auto buses = object.Get("buses")) {
      // A given list replaces the buses a new Port starts with instead of adding to them. An empty
      // list leaves no bus, and then every unit fails the path check below unless the port has raw
      // inquiry data.
      port.buses.clear();
      for (const JsonNode& busNode : reader.Elements(*buses, kMaxBuses)) {
        const JsonObject bus(reader, busNode, {"initiatorId"});
        port.buses.emplace_back();
        bus.ReadUnsigned("initiatorId", port.buses.back().initiatorId);
      }
    }
    if (auto units = object.Get("units")) {
      // Path, target and lun together identify a unit on its port; the same target may appear
      // again with another lun.
      std::set<std::array<std::uint8_t, 3>> addresses;
      for (const JsonNode& unitNode : reader.Elements(*units, kMaxUnitsPerPort)) {
        Unit unit = ReadPortUnit(reader, unitNode);
        // Leaves only the unit loop; the failed() test after it ends the function before the port
        // is added.
        if (reader.failed()) break;
        // This needs "buses" to have been read already. With one bus only path id 0 passes. A port
        // with raw inquiry data is exempt, since the port driver then replies with those bytes and
        // does not build its answer from the bus list.
        if (!port.rawInquiryData && unit.pathId >= port.buses.size()) {
          reader.Fail(unitNode, "path id " + std::to_string(unit.pathId) + " but the port has " +
                                    std::to_string(port.buses.size()) + " bus(es)");
        }
        if (!addresses.insert({unit.pathId, unit.targetId, unit.lun}).second) {
          reader.Fail(unitNode, "a second unit at path " + std::to_string(unit.pathId) +
                                    " target " + std::to_string(unit.targetId) + " lun " +
                                    std::to_string(unit.lun));
        }
        port.units.push_back(std::move(unit));
      }
    }
    // The port is built aside and added only once all of it has been read without a problem.
    if (reader.failed()) return;
    machine.AddPort(number, std::move(port));
  }
}

// Must run after ReadPorts, because the choice of where a drive's geometry comes from depends on
// the units in the machine.
void ReadDrives(JsonReader& reader, const JsonNode& node, Machine& machine) {
  int previous = -1;
  std::set<int> seen;
  for (const JsonNode& entry : reader.Elements(node, kMaxDrives)) {
    const JsonObject object(
        reader, entry,
        {"number", "port", "pathId", "targetId", "lun", "opens", "passesPortRequests", "geometry",
         "rawGeometry", "inquiryBytes5And6", "rawInquiryData"});
    const int number = ReadNumber(object, previous, seen);
    previous = number;
    PhysicalDrive drive;
    object.ReadUnsigned("port", drive.port);
    object.ReadUnsigned("pathId", drive.pathId);
    object.ReadUnsigned("targetId", drive.targetId);
    object.ReadUnsigned("lun", drive.lun);
    object.ReadBool("opens", drive.opens);
    object.ReadBool("passesPortRequests", drive.passesPortRequests);
    if (auto geometry = object.GetValue("geometry")) {
      drive.geometry = ReadGeometry(reader, *geometry);
    }
    object.ReadHex("rawGeometry", drive.rawGeometry, kMaxReplyBytes);
    object.ReadHex("rawInquiryData", drive.rawInquiryData, kMaxReplyBytes);
    if (auto bytes = object.Get("inquiryBytes5And6")) {
      const Bytes pair = reader.Hex(*bytes, 2);
      // The limit passed to Hex rules out longer input, so this catches one byte or none. The test
      // on the next line then keeps pair[0] and pair[1] from being read unless both exist.
      if (!reader.failed() && pair.size() != 2) reader.Fail(*bytes, "expected 2 bytes");
      if (!reader.failed()) drive.inquiryBytes5And6 = std::array<std::uint8_t, 2>{pair[0], pair[1]};
    }
    // A drive on a real target is measured from the target unless told otherwise.
    if (!object.Has("geometry") && !object.Has("rawGeometry")) {
      // Finds a unit only if its port is already in the machine. When no unit is found, or it is
      // not remote, the flag stays false, and a geometry request to this drive is answered with
      // kErrorNotReady, as no geometry was given either.
      const Unit* unit = machine.FindUnit(drive.port, drive.pathId, drive.targetId, drive.lun);
      drive.geometryFromUnit = unit && unit->remote;
    }
    if (reader.failed()) return;
    machine.drives[number] = std::move(drive);
  }
}

// An object keyed by drive letter; fails at a key that is not one.
template <typename Read>
void ForEachLetter(JsonReader& reader, const JsonNode& node, Read read) {
  // Holds parsed letters, not key texts, so two different keys that ParseDriveLetter turns into
  // the same letter count as a duplicate.
  std::set<char> seen;
  for (const JsonNode& member : reader.Members(node, 26)) {
    const auto letter = ParseDriveLetter(member.path().back());
    if (!letter) {
      reader.FailAtKey(member, "expected a drive letter such as \"C\"");
    } else if (!seen.insert(*letter).second) {
      reader.FailAtKey(member, std::string("drive letter ") + *letter + " given twice");
    }
    // The callback thus runs only for a valid, new letter and while nothing has failed. A failure
    // inside the callback stops the walk at the next member.
    if (reader.failed()) return;
    read(*letter, member);
  }
}

// "C": 0 (drive number), "A": null (no drive), or {"drive": ..., "opens": ...}
// or {"unit": {"port": ..., ...}, "opens": ...}.
void ReadVolumes(JsonReader& reader, const JsonNode& node, Machine& machine) {
  // The number is not compared with the machine's drives. FindRoute in the port driver answers
  // kErrorInvalidFunction both for a volume with no drive and unit and for a drive number the
  // machine lacks.
  auto readDrive = [&](const JsonNode& drive) -> std::optional<int> {
    if (drive.value().is_null()) return std::nullopt;
    return static_cast<int>(reader.Unsigned(drive, 255));
  };
  ForEachLetter(reader, node, [&](char letter, const JsonNode& member) {
    Volume volume;
    if (member.value().is_object()) {
      const JsonObject object(reader, member, {"drive", "unit", "opens"});
      object.ReadBool("opens", volume.opens);
      // FindRoute turns to the unit only when no drive number is set, so with both given the unit
      // would be ignored without notice.
      object.Exclusive("drive", "unit");
      if (auto drive = object.Get("drive")) volume.drive = readDrive(*drive);
      if (auto unit = object.Get("unit")) {
        const JsonObject address(reader, *unit,
                                 {"port", "pathId", "targetId", "lun", "passesPortRequests"});
        // This device lives in the volume itself and gets no drive number, so it is reached
        // through the letter and never through machine.drives.
        PhysicalDrive device;
        address.ReadUnsigned("port", device.port);
        address.ReadUnsigned("pathId", device.pathId);
        address.ReadUnsigned("targetId", device.targetId);
        address.ReadUnsigned("lun", device.lun);
        address.ReadBool("passesPortRequests", device.passesPortRequests);
        volume.unit = device;
      }
    } else {
      volume.drive = readDrive(member);
    }
    // Stored even if a read above failed; Load then discards the whole machine.
    machine.volumes[letter] = volume;
  });
}

void ReadRegistryValue(JsonReader& reader, const JsonNode& node, RegistryValue& value) {
  const JsonObject object(reader, node, {"type", "dword", "string", "hex"});
  // Exactly one form must be given. With two, the error points at the one that comes later in the
  // order dword, string, hex, whatever their order in the file.
  int forms = 0;
  for (const char* form : {"dword", "string", "hex"}) {
    if (!object.Has(form)) continue;
    if (++forms > 1) {
      reader.FailAtKey(*object.Get(form), "give one of \"dword\", \"string\", \"hex\"");
    }
  }
  if (forms == 0) reader.Fail(node, "missing key \"dword\", \"string\" or \"hex\"");
  if (auto dword = object.Get("dword")) {
    const auto number = static_cast<std::uint32_t>(reader.Unsigned(*dword, 0xFFFFFFFF));
    // Registry numbers are stored low byte first: 0x12345678 becomes 78 56 34 12.
    value = {kRegDword,
             {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
              static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
  } else if (auto text = object.Get("string")) {
    // The limit is one below the reply maximum to leave room for the terminating zero added below.
    const std::string string = reader.Text(*text, kMaxReplyBytes - 1);
    value = {kRegSz, Bytes(string.begin(), string.end())};
    value.data.push_back(0);
  } else if (auto hex = object.Get("hex")) {
    value = {kRegBinary, reader.Hex(*hex, kMaxReplyBytes)};
  }
  // Has to come last, since each form above assigns the whole value, type included. Thus "type": 2
  // beside "string" keeps the zero-terminated text but stores it as type 2.
  object.ReadUnsigned("type", value.type);
}

// Values are added to a key, or replace those of the same name; keys the
// ports wrote keep their other values.
void ReadRegistry(JsonReader& reader, const JsonNode& node, Machine& machine) {
  // Compares without regard to case, so two paths that differ only in case are refused and cannot
  // overwrite one another.
  std::set<std::string, NoCaseLess> paths;
  for (const JsonNode& keyNode : reader.Members(node, kMaxRegistryKeys)) {
    const std::string& path = keyNode.path().back();
    if (!paths.insert(path).second) {
      reader.FailAtKey(keyNode, "key \"" + path + "\" given twice (keys ignore case)");
    }
    std::set<std::string, NoCaseLess> names;
    // Values wait here until the whole key has been read, so a key with a bad value changes
    // nothing in the registry.
    std::vector<std::pair<std::string, RegistryValue>> values;
    for (const JsonNode& valueNode : reader.Members(keyNode, kMaxRegistryValues)) {
      const std::string& name = valueNode.path().back();
      if (!names.insert(name).second) {
        reader.FailAtKey(valueNode, "value \"" + name + "\" given twice (names ignore case)");
      }
      RegistryValue value;
      ReadRegistryValue(reader, valueNode, value);
      values.emplace_back(name, std::move(value));
    }
    if (reader.failed()) return;
    // Creates the key if it does not exist yet, so a path with an empty object still yields a key
    // without values.
    RegistryKey& key = machine.registry[path];
    for (auto& [name, value] : values) key.values[name] = std::move(value);
  }
}

// Text (zero-padded) or {"hex": "..."}.
void ReadField16(const JsonObject& object, std::string_view key,
                 std::array<std::uint8_t, 16>& out) {
  auto node = object.Get(key);
  // A missing key leaves the field as the caller had it.
  if (!node) return;
  JsonReader& reader = object.reader();
  Bytes bytes;
  if (node->value().is_object()) {
    const JsonObject hex(reader, *node, {"hex"});
    if (auto data = hex.Require("hex")) bytes = reader.Hex(*data, out.size());
  } else {
    const std::string text = reader.Text(*node, out.size());
    bytes.assign(text.begin(), text.end());
  }
  // Clears what the field held before, so that short input is padded: "ABC" gives three characters
  // and 13 zeros. Text of the full 16 characters fits but leaves no zero at the end. The limits
  // passed to Hex and Text keep the copy inside the array.
  out.fill(0);
  std::copy(bytes.begin(), bytes.end(), out.begin());
}

AspiCompletion ReadCompletion(JsonReader& reader, const JsonNode& node) {
  static constexpr std::pair<std::string_view, AspiCompletion> kNames[] = {
      {"immediate", AspiCompletion::Immediate}, {"error", AspiCompletion::Error},
      {"posted", AspiCompletion::Posted},       {"polled", AspiCompletion::Polled},
      {"never", AspiCompletion::Never},         {"afterAbort", AspiCompletion::AfterAbort}};
  const std::string name = reader.Text(node, kMaxTextLength);
  for (const auto& [text, completion] : kNames) {
    // The match is exact, including case: "afterAbort" is known, "afterabort" is not.
    if (name == text) return completion;
  }
  // If the node was not usable text, that problem is already recorded and says more than an
  // unknown name would.
  if (!reader.failed()) {
    reader.Fail(node, "unknown completion \"" + name +
                          "\" (immediate, error, posted, polled, never, afterAbort)");
  }
  // Only a filler after a failure; the machine it goes into is discarded by Load.
  return AspiCompletion::Posted;
}

void ReadAspi(JsonReader& reader, const JsonNode& node, Aspi& aspi) {
  const JsonObject object(reader, node,
                          {"installed", "hasGetSupportInfo", "hasSendCommand", "completion",
                           "errorStatus", "adapters"});
  // The presence of the section installs ASPI. It is set before the read so that "installed":
  // false can still turn it off.
  aspi.installed = true;
  object.ReadBool("installed", aspi.installed);
  object.ReadBool("hasGetSupportInfo", aspi.hasGetSupportInfo);
  object.ReadBool("hasSendCommand", aspi.hasSendCommand);
  if (auto completion = object.Get("completion")) {
    aspi.completion = ReadCompletion(reader, *completion);
  }
  object.ReadUnsigned("errorStatus", aspi.errorStatus);
  auto adapters = object.Get("adapters");
  if (!adapters) return;
  for (const JsonNode& adapterNode : reader.Elements(*adapters, kMaxAdapters)) {
    const JsonObject adapterObject(reader, adapterNode,
                                   {"managerId", "identifier", "scsiId", "unique", "targets"});
    AspiAdapter adapter;
    ReadField16(adapterObject, "managerId", adapter.managerId);
    ReadField16(adapterObject, "identifier", adapter.identifier);
    adapterObject.ReadUnsigned("scsiId", adapter.scsiId);
    if (auto unique = adapterObject.Get("unique")) {
      // Unlike ReadField16 this does not clear the array first, so shorter input replaces only the
      // leading bytes and the rest keep the adapter's initial values.
      const Bytes bytes = reader.Hex(*unique, adapter.unique.size());
      std::copy(bytes.begin(), bytes.end(), adapter.unique.begin());
    }
    if (auto targets = adapterObject.Get("targets")) {
      for (const JsonNode& targetNode : reader.Elements(*targets, kMaxTargets)) {
        // ReadAspiTarget returns the address through these two variables, and together they form
        // the key in the adapter's map.
        std::uint8_t targetId = 0, lun = 0;
        AspiTarget target = ReadAspiTarget(reader, targetNode, targetId, lun);
        if (reader.failed()) return;
        // On a repeated address emplace keeps the first target and reports false, which is what
        // reveals the duplicate.
        if (!adapter.targets.emplace(std::make_pair(targetId, lun), std::move(target)).second) {
          reader.Fail(targetNode, "a second target " + std::to_string(targetId) + " lun " +
                                      std::to_string(lun));
        }
      }
    }
    if (reader.failed()) return;
    // Adapters keep the order of the file.
    aspi.adapters.push_back(std::move(adapter));
  }
}

// "C": 128 (the Int 13h unit), or {"int13Unit": ..., "callFails": ..., "carry": ...}.
void ReadVwin32(JsonReader& reader, const JsonNode& node, Vwin32& vwin32) {
  const JsonObject object(reader, node, {"opens", "logicalDrives", "driveMaps"});
  object.ReadBool("opens", vwin32.opens);
  object.ReadUnsigned("logicalDrives", vwin32.logicalDrives);
  auto maps = object.Get("driveMaps");
  if (!maps) return;
  ForEachLetter(reader, *maps, [&](char letter, const JsonNode& member) {
    DriveMap map;
    if (member.value().is_object()) {
      const JsonObject mapObject(reader, member, {"int13Unit", "callFails", "carry"});
      mapObject.ReadUnsigned("int13Unit", map.int13Unit);
      mapObject.ReadBool("callFails", map.callFails);
      mapObject.ReadBool("carry", map.carry);
    } else {
      // The limit of 0xFF makes the cast to a byte lossless.
      map.int13Unit = static_cast<std::uint8_t>(reader.Unsigned(member, 0xFF));
    }
    vwin32.driveMaps[letter] = map;
  });
}

void ReadFaults(JsonReader& reader, const JsonNode& node, std::vector<Fault>& faults) {
  for (const JsonNode& entry : reader.Elements(node, kMaxFaults)) {
    const JsonObject object(reader, entry,
                            {"api", "target", "code", "opcode", "sequence", "targetId", "every",
                             "truncateTo", "error", "errorLost"});
    Fault fault;
    object.ReadText("api", fault.api, kMaxTextLength);
    object.ReadText("target", fault.target, kMaxTextLength);
    object.ReadUnsigned("code", fault.code);
    object.ReadUnsigned("opcode", fault.opcode);
    object.ReadUnsigned("sequence", fault.sequence);
    object.ReadUnsigned("targetId", fault.targetId);
    object.ReadUnsigned("every", fault.every);
    // A length of 0 is a valid cut, so the number alone cannot tell "truncateTo": 0 from a missing
    // key; the flag does.
    if (object.Has("truncateTo")) fault.truncate = true;
    object.ReadUnsigned("truncateTo", fault.truncateTo);
    object.ReadUnsigned("error", fault.error);
    object.ReadBool("errorLost", fault.errorLost);
    // Faults are kept in file order and are not checked for duplicates.
    faults.push_back(std::move(fault));
  }
}

void ReadMachine(JsonReader& reader, const JsonNode& root, Machine& machine) {
  const JsonObject object(
      reader, root,
      {"platformId", "versionQueryFails", "clock", "messageId", "ports", "drives", "volumes",
       "registry", "aspi", "vwin32", "faults", "timeline", "simulatedWaits", "capture"});
  // "capture": what the library answered on the machine a capture was taken
  // on; for the people who read the file, not for the simulator.
  object.ReadUnsigned("platformId", machine.platformId);
  object.ReadBool("simulatedWaits", machine.simulatedWaits);
  object.ReadBool("versionQueryFails", machine.versionQueryFails);
  // The clock may not be negative nor exceed kMaxClock.
  if (auto clock = object.Get("clock")) machine.clock = reader.Signed(*clock, 0, kMaxClock);
  object.ReadUnsigned("messageId", machine.messageId);
  // The order of the calls from here on is fixed, however the file orders its keys. Ports come
  // before drives, which look up their units, and before the registry, whose values replace those
  // the ports wrote.
  if (auto ports = object.Get("ports")) ReadPorts(reader, *ports, machine);
  if (auto drives = object.Get("drives")) ReadDrives(reader, *drives, machine);
  if (auto volumes = object.Get("volumes")) ReadVolumes(reader, *volumes, machine);
  if (auto registry = object.Get("registry")) ReadRegistry(reader, *registry, machine);
  if (auto aspi = object.Get("aspi")) ReadAspi(reader, *aspi, machine.aspi);
  if (auto vwin32 = object.Get("vwin32")) ReadVwin32(reader, *vwin32, machine.vwin32);
  if (auto faults = object.Get("faults")) ReadFaults(reader, *faults, machine.faults);
  // Read last, so it is given the machine with all the other sections in place.
  if (auto timeline = object.Get("timeline")) ReadTimeline(reader, *timeline, machine);
}

MachineFileResult Failure(const std::string& path, const std::string& text, std::size_t offset,
                          std::string message) {
  const TextPosition position = PositionOf(text, offset);
  return {
      std::nullopt,
      {MachineFileError::Kind::Invalid, path, position.line, position.column, std::move(message)}};
}

MachineFileResult FailureWithoutPosition(const std::string& path, MachineFileError::Kind kind,
                                         std::string message) {
  return {std::nullopt, {kind, path, 0, 0, std::move(message)}};
}

MachineFileResult Load(const std::string& text, const std::string& path) {
  // Comes first because it bounds the work of every later pass over the text.
  if (text.size() > kMaxMachineFileSize) {
    return FailureWithoutPosition(path, MachineFileError::Kind::Invalid,
                                  "larger than " + std::to_string(kMaxMachineFileSize) + " bytes");
  }
  // Checked on the raw text before parsing, so that ParseJson is not given text nested deeper than
  // the limit.
  if (auto deep = FindDeepNesting(text, kMaxMachineFileDepth)) {
    return Failure(path, text, *deep,
                   "nested deeper than " + std::to_string(kMaxMachineFileDepth) + " levels");
  }
  Json document;
  if (auto failure = ParseJson(text, document)) {
    return Failure(path, text, failure->offset, failure->message);
  }
  // Works on the text and not on the parsed document, and runs after ParseJson has accepted that
  // text as JSON.
  if (auto duplicate = FindDuplicateKey(text)) {
    return Failure(path, text, duplicate->offset, "key \"" + duplicate->key + "\" given twice");
  }
  JsonReader reader;
  Machine machine;
  ReadMachine(reader, JsonNode(document), machine);
  if (const auto& problem = reader.problem()) {
    // The reader knows a problem only by its path in the document, so the text is searched again
    // for that path to find an offset.
    const auto location = FindJsonLocation(text, problem->path);
    std::size_t offset = 0;
    // A problem with the key itself points at the key where there is one, otherwise at the value.
    // If the path is not found, the offset stays 0 and the error points at the start of the text.
    if (location) offset = problem->atKey && location->key ? *location->key : location->value;
    return Failure(path, text, offset, problem->message);
  }
  return {std::move(machine), {}};
}

}  // namespace

std::string MachineFileError::ToString() const {
  if (line <= 0) return path + ": " + message;
  return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

MachineFileResult LoadMachineText(const std::string& text, const std::string& path) {
  try {
    // Exceptions end here as Invalid errors. bad_alloc has to be caught before std::exception, its
    // base class, or its own message would never be used.
    return Load(text, path);
  } catch (const std::bad_alloc&) {
    return FailureWithoutPosition(path, MachineFileError::Kind::Invalid, "out of memory");
  } catch (const std::exception& error) {
    return FailureWithoutPosition(path, MachineFileError::Kind::Invalid, error.what());
  }
}

MachineFileResult LoadMachineFile(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, so size and offsets refer to the real file.
  // The pointer closes the file on every way out and does nothing when fopen returned null.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) {
    return FailureWithoutPosition(path, MachineFileError::Kind::CannotOpen,
                                  std::string("cannot open: ") + std::strerror(errno));
  }
  // One byte more than allowed tells a file that is too large.
  std::string text;
  char buffer[64 * 1024];
  // The limit is 16 full buffers. After 16 reads the size equals the limit and the loop goes on
  // once more: a file of exactly that size yields 0 bytes and is accepted, while a longer one
  // pushes the text over the limit, for Load to refuse. The text never grows more than one buffer
  // past the limit.
  while (text.size() <= kMaxMachineFileSize) {
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, count);
    if (count < sizeof buffer) break;
  }
  // A short read means either the end of the file or an error, and only ferror tells them apart.
  // Without this test a partly read file would be parsed as if it were whole.
  if (std::ferror(file.get())) {
    return FailureWithoutPosition(path, MachineFileError::Kind::CannotOpen,
                                  std::string("cannot read: ") + std::strerror(errno));
  }
  return LoadMachineText(text, path);
}

}  // namespace tlx::sim
