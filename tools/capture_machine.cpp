/*
 * Turns a recorded sequence of system calls into the description of a machine that would give the
 * same replies. CapturedMachine reads the exchanges in order and the Note functions file each one
 * in a Capture, as a rule keeping the first answer to a repeated question. MachineJson then
 * completes the Capture and writes it out; it has to wait for the whole recording, because a reply
 * through a drive or volume handle belongs to a unit only once the handle's port and address are
 * known. Failures that have no field of their own in the machine end up in its list of faults.
 */
#include "capture_machine.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "capture_derive.h"
#include "ntport/drive_address.h"
#include "platform/byte_reader.h"
#include "platform/win_types.h"
#include "scsi/scsi_commands.h"
#include "trace_lines.h"

namespace tlx::tool {
namespace {

using record::Bytes;
using record::Exchange;

constexpr const char* kPortPrefix = "\\\\.\\scsi";
constexpr const char* kDrivePrefix = "\\\\.\\physicaldrive";
// The error NoteControl takes for a command that timed out in the port driver. It is filed under
// the unit and operation code and not as a fault.
constexpr std::uint32_t kErrorSemTimeout = 121;
// The ASPI host status for a selection time-out: no unit took the command, so NoteAspi files no
// reply for it.
constexpr std::uint8_t kHostSelectionTimeout = 0x11;

// ASCII only, as the device names and registry paths compare.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// "\\.\scsi3:" -> 3, "\\.\physicaldrive1" -> 1, "\\.\D:" -> 'D'.
std::optional<unsigned> DeviceNumber(const std::string& name, const char* prefix, bool colon) {
  const std::string lower = Lower(name);
  const std::string head = Lower(prefix);
  if (lower.compare(0, head.size(), head) != 0) return std::nullopt;
  std::string digits = lower.substr(head.size());
  // With colon false a trailing colon is not removed, so "\\.\physicaldrive1:" fails at the digit
  // test below.
  if (colon) {
    if (digits.empty() || digits.back() != ':') return std::nullopt;
    digits.pop_back();
  }
  // At most three digits keep the sum at 999 or less, so it cannot overflow; the last test then
  // rejects 256 to 999.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  unsigned number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number <= 255 ? std::optional<unsigned>(number) : std::nullopt;
}

// Accepts exactly six characters, so "\\.\c:" gives 'C' and a name with a trailing backslash gives
// nothing. The letter is made upper case because it serves as a map key, whichever way the volume
// was opened.
std::optional<char> VolumeLetter(const std::string& name) {
  if (name.size() != 6 || name.compare(0, 4, "\\\\.\\") != 0 || name[5] != ':') return std::nullopt;
  char letter = name[4];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return letter;
}

// What a unit answered, by the machine format's reply keys; null: CHECK CONDITION.
struct UnitReplies {
  // Set by the first standard INQUIRY if that ended GOOD, otherwise by the port's inquiry data if
  // the unit is listed there.
  std::optional<Bytes> inquiry;
  // Known only for units listed in a port's inquiry data.
  std::optional<bool> claimed;
  // A missing entry means the command was not seen; an entry without bytes means it was answered
  // but did not end GOOD.
  std::map<std::string, std::optional<Bytes>> replies;
  std::map<std::uint8_t, Bytes> sense;  // of a CHECK CONDITION, by operation code
  // Filled late, by MachineJson, from the time-outs of a unit that is known to answer other
  // commands.
  std::set<std::uint8_t> neverCompleted;
  bool answered = false;       // a command reached it
  bool inquiryFailed = false;  // its first standard INQUIRY did not end GOOD
};

using UnitKey = std::tuple<unsigned, unsigned, unsigned, unsigned>;  // port/adapter, path, id, lun

// Returns null for a command that has no reply field. Bit 0 of byte 1 in an INQUIRY asks for a
// page instead of the standard data, and of the pages only the serial number has a key. MODE SENSE
// and LOG SENSE are keyed by operation code alone, without a look at the page asked for.
const char* ReplyKey(const Bytes& cdb) {
  if (cdb.empty()) return nullptr;
  switch (cdb[0]) {
    case scsi::kInquiry:
      if (cdb.size() > 2 && (cdb[1] & 1) && cdb[2] == scsi::kUnitSerialNumberPage) {
        return "serialNumberPage";
      }
      return (cdb.size() > 1 && (cdb[1] & 1)) ? nullptr : "inquiry";
    case scsi::kModeSense6:
      return "modePage1C";
    case scsi::kLogSense:
      return "logPage2F";
    case scsi::kReadCapacity10:
      return "readCapacity";
    default:
      return nullptr;
  }
}

// The caller decides what good means, because a pass-through request and an ASPI request report
// success differently. Sense data is kept even for commands without a reply key, from the first
// CHECK CONDITION of each operation code that brought some.
void NoteReply(UnitReplies& unit, const record::ScsiCommand& command, bool good) {
  unit.answered = true;
  if (!command.cdb.empty() && command.scsiStatus == win::kScsiStatusCheckCondition &&
      !command.sense.empty() && !unit.sense.count(command.cdb[0])) {
    unit.sense[command.cdb[0]] = command.sense;
  }
  const char* key = ReplyKey(command.cdb);
  if (!key) return;
  // The standard INQUIRY is kept apart from the replies map because a port's listing can supply it
  // too. Its failure is therefore a flag, which stays set when the listing fills in the bytes.
  if (std::string(key) == "inquiry") {
    if (unit.inquiry || unit.inquiryFailed) return;  // the first answer stands
    if (good) {
      unit.inquiry = command.data;
    } else {
      unit.inquiryFailed = true;
    }
    return;
  }
  if (unit.replies.count(key)) return;  // the first answer stands
  unit.replies[key] = good ? std::optional<Bytes>(command.data) : std::nullopt;
}

// The units an IOCTL_SCSI_GET_INQUIRY_DATA reply lists, with their INQUIRY
// data, as the library walks the reply.
void UnitsOfInquiryData(const Bytes& data, unsigned port, std::map<UnitKey, UnitReplies>& units) {
  for (const ListedUnit& listed : ListedUnits(data)) {
    const record::ScsiAddress& a = listed.address;
    // Creates the unit if no command reached it, so a listed unit is part of the machine even when
    // it was never addressed itself.
    UnitReplies& unit = units[{port, a.pathId, a.targetId, a.lun}];
    // What the unit answered itself goes before the listing's copy. This relies on MachineJson
    // filing the pass-through replies before it calls this function.
    if (!unit.inquiry) unit.inquiry = listed.inquiry;
    if (!unit.claimed) unit.claimed = listed.claimed;
  }
}

// The replies, the sense data and the commands that never completed.
void ReplyJson(const UnitReplies& unit, Json& json) {
  for (const auto& [name, reply] : unit.replies) {
    json[name] = reply ? Json(record::Hex(*reply)) : Json(nullptr);
  }
  if (!unit.sense.empty()) {
    Json senses = Json::array();
    for (const auto& [opcode, sense] : unit.sense) {
      senses.push_back({{"opcode", opcode}, {"sense", record::Hex(sense)}});
    }
    json["checkConditionSense"] = senses;
  }
  if (!unit.neverCompleted.empty()) json["neverCompleteOpcodes"] = unit.neverCompleted;
  // A unit whose standard INQUIRY failed answers every INQUIRY so, unless a
  // page of it came back.
  const auto page = unit.replies.find("serialNumberPage");
  if (unit.inquiryFailed && (page == unit.replies.end() || !page->second)) {
    json["checkConditionOpcodes"] = Json::array({scsi::kInquiry});
  }
}

// The inquiry member is written in every case, from empty bytes if the unit gave none.
Json UnitJson(const UnitKey& key, const UnitReplies& unit, bool aspi) {
  Json json = Json::object();
  if (!aspi) json["pathId"] = std::get<1>(key);
  json["targetId"] = std::get<2>(key);
  json["lun"] = std::get<3>(key);
  if (!aspi && unit.claimed) json["claimed"] = *unit.claimed;
  json["inquiry"] = record::Hex(unit.inquiry.value_or(Bytes{}));
  ReplyJson(unit, json);
  return json;
}

// Registry keys and values, by path and name ignoring case, in the order seen.
class RegistryImage {
 public:
  // Records a key that was opened even if no value is ever read from it.
  void Key(const std::string& path) { Find(path); }
  // The first data seen for a name stands, with one exception: a value known by its size alone is
  // replaced when its bytes turn up. A size query that returns 12 stores 12 zero bytes marked as
  // not known, and a later read of the 12 real bytes takes their place.
  void Value(const std::string& path, const std::string& name, std::uint32_t type,
             const Bytes& data, bool known) {
    Json& key = Find(path);
    for (auto& [existing, value] : key.items()) {
      if (Lower(existing) == Lower(name)) {
        // The "known" member exists only on a placeholder, so its presence is the whole test.
        // ValueJson builds a value without it, which makes the replacement final.
        if (known && !value.contains("known")) value = ValueJson(type, data);
        return;
      }
    }
    key[name] = ValueJson(type, data);
    if (!known) key[name]["known"] = false;
  }
  // Drops the "known" marker, which is bookkeeping and no part of the machine. A value whose bytes
  // were never read is written as zeros of the right length.
  Json ToJson() const {
    Json json = Json::object();
    for (const auto& [path, key] : keys_) {
      Json values = Json::object();
      for (const auto& [name, value] : key.items()) {
        Json v = value;
        v.erase("known");
        values[name] = v;
      }
      json[path] = values;
    }
    return json;
  }

 private:
  static Json ValueJson(std::uint32_t type, const Bytes& data) {
    return Json{{"hex", record::Hex(data)}, {"type", type}};
  }
  // Creates the key on first mention, in the spelling used then. The reference points into keys_
  // and holds only until another key is appended.
  Json& Find(const std::string& path) {
    for (auto& [existing, key] : keys_) {
      if (Lower(existing) == Lower(path)) return key;
    }
    keys_.emplace_back(path, Json::object());
    return keys_.back().second;
  }
  std::vector<std::pair<std::string, Json>> keys_;
};

// What the recording tells about the machine, collected before anything is written. An unset
// optional or a missing map entry means the recording did not tell, which is different from a
// recorded zero or false.
struct Capture {
  std::optional<std::uint32_t> platformId;
  bool versionFails = false;
  std::optional<std::uint32_t> messageId;
  std::optional<std::uint32_t> logicalDrives;
  std::map<unsigned, Bytes> portInquiry;
  std::map<unsigned, std::uint32_t> portAlignment;
  std::map<unsigned, std::vector<std::uint8_t>> portInitiators;
  // Holds only ports that opened; a port that refused with an error other than not found appears
  // among the faults instead.
  std::set<unsigned> ports;
  std::set<unsigned> drives;
  std::map<unsigned, std::string> driveNames;  // as the library opened them
  std::map<char, std::string> volumeNames;
  std::map<unsigned, Bytes> driveInquiry;
  // The unit that answered the first completed pass-through command on the drive's handle.
  // MachineJson falls back on it when DeriveHandleAddress names no unit.
  std::map<unsigned, record::ScsiAddress> driveAddress;
  // An entry without bytes means the drive reported not ready.
  std::map<unsigned, std::optional<Bytes>> driveGeometry;
  std::set<char> volumes;
  std::map<char, Bytes> volumeInquiry;
  std::map<char, record::ScsiAddress> volumeAddress;
  // Worked out by MachineJson from volumeRefusals, not while the exchanges are read.
  std::set<char> volumesWithoutDrive;
  // IOCTL_SCSI_GET_ADDRESS replies of volumes: the port and unit a class
  // driver names.
  std::map<char, DriveAddress> volumeOwnAddress;
  // The faults of volume requests refused as invalid: a volume on no drive
  // refuses them all, unless it told its own address.
  std::map<char, std::vector<Json>> volumeRefusals;
  // Filled from commands on port handles during reading, then by MachineJson from commands on
  // drive and volume handles and from the ports' inquiry data, in that order.
  std::map<UnitKey, UnitReplies> units;
  // Pass-through replies on drive and volume handles, placed once their
  // port is known.
  std::vector<std::pair<std::string, record::ScsiCommand>> handleCommands;
  // Commands that ended in the port driver's time-out, on ports and on handles.
  std::map<UnitKey, std::set<std::uint8_t>> timedOut;
  std::vector<std::pair<std::string, std::uint8_t>> handleTimeouts;
  Json faults = Json::array();
  RegistryImage registry;
  // ASPI.
  std::optional<bool> aspiInstalled;
  bool noSupportInfo = false, noSendCommand = false;
  std::optional<unsigned> adapterCount;
  std::map<unsigned, Json> adapters;
  std::map<UnitKey, Json> aspiTargets;  // key: adapter, 0, target, lun
  std::map<UnitKey, UnitReplies> aspiUnits;
  // How ASPI requests finish: one value for the whole machine, fixed by the first SCSI command
  // that shows it.
  std::optional<std::string> completion;
  // Set only together with the completion "error".
  std::optional<std::uint32_t> errorStatus;
  std::optional<bool> vwin32Opens;
  Json driveMaps = Json::object();
};

// withCode adds the control code, which tells the requests of DeviceIoControl apart; opens and
// registry calls leave it out. The operation code narrows a pass-through fault to one SCSI
// command.
Json FaultJson(const Exchange& e, bool withCode) {
  Json fault{{"api", e.api}, {"target", e.target}};
  if (withCode) fault["code"] = e.code;
  if (e.scsi && !e.scsi->cdb.empty()) fault["opcode"] = e.scsi->cdb[0];
  fault["error"] = e.error;
  return fault;
}

// Faults equal in every member are kept once, however often the request was repeated, in the order
// they first occurred.
void AddFault(Capture& capture, const Json& fault) {
  for (const Json& existing : capture.faults) {
    if (existing == fault) return;
  }
  capture.faults.push_back(fault);
}

void Fault(Capture& capture, const Exchange& e, bool withCode) {
  AddFault(capture, FaultJson(e, withCode));
}

void NoteOpen(Capture& c, const Exchange& e) {
  const auto port = DeviceNumber(e.target, kPortPrefix, true);
  const auto drive = DeviceNumber(e.target, kDrivePrefix, false);
  const auto letter = VolumeLetter(e.target);
  const bool vwin32 = Lower(e.target) == Lower(win::kVwin32DeviceName);
  if (e.succeeded) {
    if (port) c.ports.insert(*port);
    // insert reports true for the first successful open alone, so the name kept is the spelling
    // used then. DeriveHandleAddress opens the device again under that name.
    if (drive && c.drives.insert(*drive).second) c.driveNames[*drive] = e.target;
    if (letter && c.volumes.insert(*letter).second) c.volumeNames[*letter] = e.target;
    if (vwin32 && !c.vwin32Opens) c.vwin32Opens = true;
    return;
  }
  // The first outcome decides: a failure after a success does not count, nor a success after a
  // failure.
  if (vwin32 && !c.vwin32Opens) c.vwin32Opens = false;
  // An absent device fails with ERROR_FILE_NOT_FOUND; any other error is the
  // device's own and is written as a fault.
  if (e.error != static_cast<std::uint32_t>(win::kErrorFileNotFound)) Fault(c, e, false);
}

// Files one DeviceIoControl exchange under the port, drive or volume its target names. Failures
// are handled first, because some of them describe the machine itself and only the others are
// faults.
void NoteControl(Capture& c, const Exchange& e) {
  const auto port = DeviceNumber(e.target, kPortPrefix, true);
  const auto drive = DeviceNumber(e.target, kDrivePrefix, false);
  const auto letter = VolumeLetter(e.target);
  if (!e.succeeded) {
    const bool selectionTimeout = e.error == kErrorSemTimeout;
    const bool notReady = drive && e.code == win::kIoctlDiskGetDriveGeometry &&
                          e.error == static_cast<std::uint32_t>(win::kErrorNotReady);
    const bool noDrive =
        letter && e.error == static_cast<std::uint32_t>(win::kErrorInvalidFunction);
    // The first geometry answer stands, so a drive that was read once does not turn into one that
    // is not ready.
    if (notReady && !c.driveGeometry.count(*drive)) c.driveGeometry[*drive] = std::nullopt;
    // Held back, not filed at once: whether these are faults or the sign of a volume on no drive
    // depends on an address reply that may come later in the recording.
    if (noDrive) c.volumeRefusals[*letter].push_back(FaultJson(e, true));
    // A Get Drive Map Info call that failed as a whole (ERROR_GEN_FAILURE)
    // is that drive's map.
    if (e.code == win::kVwin32DiocDosIoctl &&
        e.error == static_cast<std::uint32_t>(win::kErrorGenFailure) &&
        e.in.size() >= sizeof(win::DiocRegisters)) {
      // The low byte of EBX is BL, the DOS drive number, where 1 is A:. A value of 3 gives 'A' + 3
      // - 1 = 'C'.
      const unsigned dosDrive = e.in[offsetof(win::DiocRegisters, reg_EBX)];
      // A number outside 1 to 26 names no letter, and the failure then goes on to the faults
      // below. For a valid letter the return keeps it out of them.
      if (dosDrive >= 1 && dosDrive <= 26) {
        const std::string letterText(1, static_cast<char>('A' + dosDrive - 1));
        if (!c.driveMaps.contains(letterText)) c.driveMaps[letterText] = {{"callFails", true}};
        return;
      }
    }
    if (selectionTimeout && e.scsi && !e.scsi->cdb.empty()) {
      // On a port handle the command itself names the unit, so the key is complete at once. A
      // time-out on a drive or volume handle waits in handleTimeouts until the port is known.
      const record::ScsiAddress& a = e.scsi->named;
      if (port) {
        c.timedOut[{*port, a.pathId, a.targetId, a.lun}].insert(e.scsi->cdb[0]);
      } else {
        c.handleTimeouts.emplace_back(e.target, e.scsi->cdb[0]);
      }
    }
    // The excepted failures already have a place in the Capture; filing them here too would
    // describe the same behaviour twice.
    if (!selectionTimeout && !notReady && !noDrive) Fault(c, e, true);
    return;
  }
  switch (e.code) {
    case win::kIoctlScsiGetInquiryData:
      if (port && !c.portInquiry.count(*port)) c.portInquiry[*port] = e.out;
      if (drive && !c.driveInquiry.count(*drive)) c.driveInquiry[*drive] = e.out;
      if (letter && !c.volumeInquiry.count(*letter)) c.volumeInquiry[*letter] = e.out;
      break;
    case win::kIoctlScsiGetAddress:
      if (const auto own =
              ParseScsiAddress(e.out.data(), static_cast<std::uint32_t>(e.out.size()))) {
        // Kept for volumes alone, where it tells a volume of a CD-ROM from one on no drive. For
        // drives the address is derived again in MachineJson.
        if (letter && !c.volumeOwnAddress.count(*letter)) c.volumeOwnAddress[*letter] = *own;
      }
      break;
    case win::kIoctlScsiGetCapabilities:
      if (port && !c.portAlignment.count(*port)) {
        const ByteReader reader(e.out.data(), e.out.size());
        // A reply too short to hold the mask counts as mask 0.
        c.portAlignment[*port] = reader.U32Le(win::kCapabilitiesAlignmentMaskOffset).value_or(0);
      }
      break;
    case win::kIoctlDiskGetDriveGeometry:
      if (drive && !c.driveGeometry.count(*drive)) c.driveGeometry[*drive] = e.out;
      break;
    case win::kIoctlScsiPassThrough:
    case win::kIoctlScsiPassThroughDirect: {
      // The request itself succeeded here, but a command that did not complete has no reply to
      // file.
      if (!e.scsi || !e.scsi->completed) break;
      // A drive or volume is placed by the unit that answered, while a command on a port handle is
      // filed below under the unit it named.
      if (drive && !c.driveAddress.count(*drive)) c.driveAddress[*drive] = e.scsi->answered;
      if (letter && !c.volumeAddress.count(*letter)) c.volumeAddress[*letter] = e.scsi->answered;
      if (port) {
        const record::ScsiAddress& a = e.scsi->named;
        NoteReply(c.units[{*port, a.pathId, a.targetId, a.lun}], *e.scsi, e.scsi->scsiStatus == 0);
      } else {
        c.handleCommands.emplace_back(e.target, *e.scsi);
      }
      break;
    }
    case win::kVwin32DiocDosIoctl: {
      // Both register blocks must be whole; the dereferences of U8 and U32Le below count on it.
      if (e.in.size() < sizeof(win::DiocRegisters) || e.out.size() < sizeof(win::DiocRegisters)) {
        break;
      }
      const ByteReader in(e.in.data(), e.in.size());
      const ByteReader out(e.out.data(), e.out.size());
      const unsigned dosDrive = *in.U8(offsetof(win::DiocRegisters, reg_EBX));
      if (dosDrive < 1 || dosDrive > 26) break;
      const std::string letterText(1, static_cast<char>('A' + dosDrive - 1));
      if (c.driveMaps.contains(letterText)) break;
      // The carry flag is DOS's own error sign, inside a call that succeeded. A call that failed
      // as a whole was noted as callFails above.
      const bool carry = (*out.U32Le(offsetof(win::DiocRegisters, reg_Flags)) & win::kCarryFlag);
      Json map{{"int13Unit", 0}, {"carry", carry}};
      // The unit number stays 0 if the returned data ends before that byte.
      if (e.scsi && e.scsi->data.size() > offsetof(win::DriveMapInfo, dmiInt13Unit)) {
        map["int13Unit"] = e.scsi->data[offsetof(win::DriveMapInfo, dmiInt13Unit)];
      }
      c.driveMaps[letterText] = map;
      break;
    }
    default:
      break;
  }
}

// Opens record keys and queries record values. A key or value that was not found leaves no trace,
// since its absence from the machine gives the same answer.
void NoteRegistry(Capture& c, const Exchange& e) {
  if (e.api == "RegOpenKeyExA") {
    if (e.succeeded) {
      c.registry.Key(e.target);
    } else if (e.error != static_cast<std::uint32_t>(win::kErrorFileNotFound)) {
      Fault(c, e, false);
    }
    return;
  }
  // The target of a query is the key path, one separator and the value name: after a path of 8
  // characters the name starts at index 9. Without the min, substr would throw for a target that
  // ends with the path; with it the name is empty.
  const std::string name = e.target.substr(std::min(e.target.size(), e.keyPath.size() + 1));
  if (e.succeeded) {
    // A query for the size alone says how long the value is, not what it holds.
    const bool known = !e.out.empty() || e.returned == 0;
    // Zeros stand in for bytes that were not returned, so that the length is right even if the
    // value is never read in full.
    c.registry.Value(e.keyPath, name, e.type, known ? e.out : Bytes(e.returned, std::uint8_t{0}),
                     known);
  } else if (e.error == static_cast<std::uint32_t>(win::kErrorMoreData)) {
    // ERROR_MORE_DATA still tells the type and the full size, so it is treated like a query for
    // the size.
    c.registry.Value(e.keyPath, name, e.type, Bytes(e.returned, std::uint8_t{0}), false);
  } else if (e.error != static_cast<std::uint32_t>(win::kErrorFileNotFound)) {
    Fault(c, e, false);
  }
}

// Files one ASPI call. The two flags come from CapturedMachine, which looks ahead in the recording
// for the semaphore's release; the exchange alone cannot tell a posted completion from a polled
// one.
void NoteAspi(Capture& c, const Exchange& e, bool posted, bool postedAfterAbort) {
  if (e.api == "GetASPI32SupportInfo") {
    // The low byte of the result is the number of adapters, so 0x0102 means 2. A failed call
    // counts as none.
    if (!c.adapterCount) c.adapterCount = e.succeeded ? (e.result & 0xFF) : 0;
    return;
  }
  const ByteReader out(e.out.data(), e.out.size());
  // Byte 2 of an ASPI request block is the host adapter number; a block too short to have one
  // counts as adapter 0.
  const unsigned adapter = e.in.size() > 2 ? e.in[2] : 0;
  const std::uint8_t status = static_cast<std::uint8_t>(e.result);
  switch (e.code) {
    case win::kScHaInquiry:
      if (status == win::kSsComp && out.Has(0, sizeof(win::SrbHaInquiry)) &&
          !c.adapters.count(adapter)) {
        // Cuts 16 bytes out of the reply, which the check of the whole block's size above makes
        // valid. They are kept as hex, so padding and unprintable bytes survive.
        const auto field = [&](std::size_t offset) {
          return Json{{"hex", record::Hex(Bytes(e.out.begin() + static_cast<long>(offset),
                                                e.out.begin() + static_cast<long>(offset) + 16))}};
        };
        c.adapters[adapter] =
            Json{{"managerId", field(offsetof(win::SrbHaInquiry, HA_ManagerId))},
                 {"identifier", field(offsetof(win::SrbHaInquiry, HA_Identifier))},
                 {"scsiId", *out.U8(offsetof(win::SrbHaInquiry, HA_SCSI_ID))}};
        // Stored as a bare hex string, unlike managerId and identifier, which are objects with a
        // hex member.
        c.adapters[adapter]["unique"] = field(offsetof(win::SrbHaInquiry, HA_Unique))["hex"];
      }
      break;
    case win::kScGetDevType:
    case win::kScGetDiskInfo: {
      // Both request blocks have the target at byte 8 and the LUN at byte 9. Twelve bytes are the
      // whole of the shorter one, whose byte 10 is the device type; the disk fields need the
      // longer block and are checked for it separately.
      if (status != win::kSsComp || !out.Has(0, 12)) break;
      const UnitKey key{adapter, 0, *out.U8(8), *out.U8(9)};
      // Creates the target, so one successful request of either kind is enough for it to appear in
      // the machine.
      Json& target = c.aspiTargets[key];
      if (e.code == win::kScGetDevType) {
        if (!target.contains("deviceType")) target["deviceType"] = *out.U8(10);
      } else if (out.Has(0, sizeof(win::SrbGetDiskInfo)) && !target.contains("driveFlags")) {
        target["driveFlags"] = *out.U8(offsetof(win::SrbGetDiskInfo, SRB_DriveFlags));
        target["int13Unit"] = *out.U8(offsetof(win::SrbGetDiskInfo, SRB_Int13HDriveInfo));
        target["heads"] = *out.U8(offsetof(win::SrbGetDiskInfo, SRB_Heads));
        target["sectors"] = *out.U8(offsetof(win::SrbGetDiskInfo, SRB_Sectors));
      }
      break;
    }
    case win::kScExecScsiCmd: {
      if (!e.scsi) break;
      if (!c.completion) {
        if (status == win::kSsComp) {
          c.completion = "immediate";
        } else if (status == win::kSsPending) {
          // A posted request's completion routine releases its semaphore
          // (before or after the library's wait begins); a polled one's
          // status turns final with no release.
          c.completion = e.scsi->completed  ? (posted ? "posted" : "polled")
                         : postedAfterAbort ? "afterAbort"
                                            : "never";
        } else if (!(status == win::kSsErr && e.scsi->hostStatus == kHostSelectionTimeout)) {
          // Reached for a status that is neither complete, pending nor a selection time-out. A
          // time-out leaves the completion open, since an absent unit says nothing about how
          // requests finish, and a later command decides.
          c.completion = "error";
          c.errorStatus = status;
        }
      }
      if (!e.scsi->completed) break;
      // Filing a selection time-out would create an entry for a unit that is not there.
      if (e.scsi->aspiStatus == win::kSsErr && e.scsi->hostStatus == kHostSelectionTimeout) break;
      const record::ScsiAddress& a = e.scsi->named;
      // ASPI must report the request complete and the unit must report GOOD; either alone is not
      // enough.
      const bool good = e.scsi->aspiStatus == win::kSsComp && e.scsi->scsiStatus == 0;
      NoteReply(c.aspiUnits[{adapter, 0, a.targetId, a.lun}], *e.scsi, good);
      break;
    }
    default:
      break;
  }
}

// Completes the Capture, then writes it. The steps build on each other: handles get their
// addresses, replies through handles go to units, the ports' listings fill the gaps, and time-outs
// come last, because they need to know which units answered at all. The drives come before the
// volumes, which are matched against them.
Json MachineJson(Capture& c, const std::vector<Exchange>& exchanges,
                 std::optional<std::int64_t> clock) {
  Json machine = Json::object();
  machine["comment"] = "Captured by tlxscan capture; docs/capture.md";
  if (c.platformId) machine["platformId"] = *c.platformId;
  if (c.versionFails) machine["versionQueryFails"] = true;
  if (clock && *clock >= 0) machine["clock"] = *clock;
  if (c.messageId) machine["messageId"] = *c.messageId;

  // A volume that refused requests as invalid lies on no drive, unless it
  // told its own address: then the refusals are its own.
  for (const auto& [letter, refusals] : c.volumeRefusals) {
    if (!c.volumeOwnAddress.count(letter)) {
      c.volumesWithoutDrive.insert(letter);
      continue;
    }
    for (const Json& fault : refusals) AddFault(c, fault);
  }

  // Each drive's and volume's port and unit as the library finds them. Where
  // the library asked no TEST UNIT READY through the handle (a volume it
  // matched by serial number), the unit is the one its replies came from.
  std::map<unsigned, HandleAddress> driveAt;
  for (const auto& [number, name] : c.driveNames) {
    driveAt[number] = DeriveHandleAddress(exchanges, name);
    if (!driveAt[number].unit && c.driveAddress.count(number)) {
      driveAt[number].unit = c.driveAddress[number];
    }
  }
  std::map<char, HandleAddress> volumeAt;
  for (const auto& [letter, name] : c.volumeNames) {
    volumeAt[letter] = DeriveHandleAddress(exchanges, name);
    if (!volumeAt[letter].unit && c.volumeAddress.count(letter)) {
      volumeAt[letter].unit = c.volumeAddress[letter];
    }
  }
  // Gives the unit behind a handle by the device's name. Without both a port and a unit there is
  // no key, and the callers below drop the reply or time-out.
  const auto unitOf = [&](const std::string& name) -> std::optional<UnitKey> {
    std::optional<HandleAddress> at;
    if (const auto drive = DeviceNumber(name, kDrivePrefix, false);
        drive && driveAt.count(*drive)) {
      at = driveAt[*drive];
    } else if (const auto letter = VolumeLetter(name); letter && volumeAt.count(*letter)) {
      at = volumeAt[*letter];
    }
    if (!at || !at->port || !at->unit) return std::nullopt;
    const record::ScsiAddress& a = *at->unit;
    return UnitKey{*at->port, a.pathId, a.targetId, a.lun};
  };
  // A reply through a handle belongs to the unit the library finds behind it.
  for (const auto& [name, command] : c.handleCommands) {
    if (const auto key = unitOf(name)) {
      // Commands on port handles were filed during reading, so where both kinds reached a unit,
      // the port's answer is the first and stands.
      NoteReply(c.units[*key], command, command.scsiStatus == 0);
    }
  }
  for (const auto& [name, opcode] : c.handleTimeouts) {
    if (const auto key = unitOf(name)) c.timedOut[*key].insert(opcode);
  }
  for (unsigned number : c.ports) {
    if (c.portInquiry.count(number)) UnitsOfInquiryData(c.portInquiry[number], number, c.units);
  }
  // A unit that answered something does not complete the commands that timed
  // out; one that answered nothing is not there at all (a selection time-out).
  for (const auto& [key, opcodes] : c.timedOut) {
    // find, not operator[], because a time-out must not create a unit.
    const auto unit = c.units.find(key);
    if (unit == c.units.end()) continue;
    if (unit->second.answered) {
      // A unit that answered INQUIRY but timed out on LOG SENSE gets 0x4D here and stays in the
      // machine.
      unit->second.neverCompleted.insert(opcodes.begin(), opcodes.end());
    } else {
      // This also removes a unit that only the port's inquiry data lists. The loop runs over
      // timedOut, so erasing from units does not disturb it.
      c.units.erase(unit);
    }
  }

  if (!c.ports.empty()) {
    Json ports = Json::array();
    for (unsigned number : c.ports) {
      Json port{{"number", number}};
      if (c.portAlignment.count(number)) port["alignmentMask"] = c.portAlignment[number];
      std::vector<std::uint8_t> initiators;
      if (c.portInquiry.count(number)) {
        // One entry per bus of the reply, in bus order; an empty list leaves out the buses member.
        initiators = BusInitiators(c.portInquiry[number]);
        port["rawInquiryData"] = record::Hex(c.portInquiry[number]);
      }
      if (!initiators.empty()) {
        Json buses = Json::array();
        for (std::uint8_t id : initiators) buses.push_back({{"initiatorId", id}});
        port["buses"] = buses;
      }
      Json units = Json::array();
      for (const auto& [key, unit] : c.units) {
        if (std::get<0>(key) == number && (unit.inquiry || unit.answered)) {
          units.push_back(UnitJson(key, unit, false));
        }
      }
      if (!units.empty()) port["units"] = units;
      ports.push_back(port);
    }
    machine["ports"] = ports;
  }

  // A drive answers the inquiry-data request with its port's reply unless its
  // own differed, and then with its own. One whose unit never answered gets
  // an address no unit of the file has, so that its commands find none.
  const record::ScsiAddress nowhere{0xFF, 0xFF, 0xFF};
  // Describes a drive from its number, place and inquiry data. It also serves for the drives made
  // up for volumes, where two descriptions are compared for equality, so whatever is added here
  // takes part in that comparison.
  const auto driveJson = [&](unsigned number, const HandleAddress& at,
                             const std::optional<Bytes>& inquiry) {
    Json drive{{"number", number}};
    const record::ScsiAddress a = at.unit.value_or(nowhere);
    // A drive whose port was not found gets 255, in keeping with the address nowhere.
    drive["port"] = at.port ? *at.port : 255;
    drive["pathId"] = a.pathId;
    drive["targetId"] = a.targetId;
    drive["lun"] = a.lun;
    if (inquiry &&
        !(at.port && c.portInquiry.count(*at.port) && c.portInquiry[*at.port] == *inquiry)) {
      drive["rawInquiryData"] = record::Hex(*inquiry);
    }
    return drive;
  };
  // Looks a reply up without adding an entry for a key that has none.
  const auto optionalBytes = [](const auto& map, auto key) -> std::optional<Bytes> {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
  };

  Json drives = Json::array();
  for (unsigned number : c.drives) {
    Json drive = driveJson(number, driveAt[number], optionalBytes(c.driveInquiry, number));
    if (c.driveGeometry.count(number)) {
      const auto& geometry = c.driveGeometry[number];
      // Bytes are written as the raw reply, while the not-ready answer becomes a null geometry. A
      // drive with no entry gets neither member.
      if (geometry) {
        drive["rawGeometry"] = record::Hex(*geometry);
      } else {
        drive["geometry"] = nullptr;
      }
    }
    drives.push_back(drive);
  }

  // A volume lies on a drive the library finds at the same port and unit and
  // that answers as the volume did; without one, on a drive of its own that
  // does not open (the library's search of the drives never reaches it).
  unsigned hiddenDrive = 256;
  // The drives made up for volumes, with their numbers. They are added to the machine's drives
  // after all volumes are placed.
  std::vector<std::pair<unsigned, Json>> hidden;
  // Compares port and unit first. Addresses missing on both sides count as equal, since both
  // become nowhere. A volume that returned no inquiry data matches on the address alone.
  const auto answersAs = [&](unsigned number, const HandleAddress& at,
                             const std::optional<Bytes>& inquiry) {
    const HandleAddress& d = driveAt[number];
    const record::ScsiAddress da = d.unit.value_or(nowhere);
    const record::ScsiAddress va = at.unit.value_or(nowhere);
    if (d.port != at.port || da.pathId != va.pathId || da.targetId != va.targetId ||
        da.lun != va.lun) {
      return false;
    }
    return !inquiry || optionalBytes(c.driveInquiry, number) == inquiry;
  };
  if (!c.volumes.empty()) {
    Json volumes = Json::object();
    for (char letter : c.volumes) {
      // Stays null for a volume on no drive, and for one that showed neither a port nor inquiry
      // data.
      Json drive = nullptr;
      const HandleAddress& at = volumeAt[letter];
      const std::optional<Bytes> inquiry = optionalBytes(c.volumeInquiry, letter);
      if (!c.volumesWithoutDrive.count(letter) && (at.port || inquiry)) {
        // The drives are tried in rising number and the first match is taken.
        for (unsigned number : c.drives) {
          if (answersAs(number, at, inquiry)) {
            drive = number;
            break;
          }
        }
        if (drive.is_null() && !inquiry && c.volumeOwnAddress.count(letter)) {
          // A volume of a unit that is no drive (a CD-ROM) names that unit.
          const DriveAddress& own = c.volumeOwnAddress[letter];
          volumes[std::string(1, letter)] = Json{{"unit",
                                                  {{"port", own.portNumber},
                                                   {"pathId", own.unit.pathId},
                                                   {"targetId", own.unit.targetId},
                                                   {"lun", own.unit.lun}}}};
          continue;
        }
        // Volumes with the same port, unit and inquiry data share one hidden drive. The
        // description is built with the hidden drive's own number, so that only the other members
        // decide the comparison.
        for (const auto& [number, json] : hidden) {
          if (drive.is_null() && json == driveJson(number, at, inquiry)) drive = number;
        }
        // Numbers run downwards: the test sees 256 and the body starts with 255. Numbers of drives
        // that did open are skipped, so 255 in use gives 254.
        while (drive.is_null() && hiddenDrive-- > 0) {
          if (c.drives.count(hiddenDrive)) continue;
          Json json = driveJson(hiddenDrive, at, inquiry);
          hidden.emplace_back(hiddenDrive, json);
          drive = hiddenDrive;
        }
      }
      volumes[std::string(1, letter)] = drive;
    }
    machine["volumes"] = volumes;
  }
  for (auto& [number, json] : hidden) {
    // Added only now: with this member in place during the search above, no hidden drive would
    // equal a fresh description and none would be shared.
    json["opens"] = false;
    drives.push_back(json);
  }
  if (!drives.empty()) machine["drives"] = drives;

  const Json registry = c.registry.ToJson();
  if (!registry.empty()) machine["registry"] = registry;

  // Written as soon as a load of the ASPI library was tried, even if it failed; installed then
  // says false.
  if (c.aspiInstalled) {
    Json aspi = Json::object();
    aspi["installed"] = *c.aspiInstalled;
    if (c.noSupportInfo) aspi["hasGetSupportInfo"] = false;
    if (c.noSendCommand) aspi["hasSendCommand"] = false;
    if (c.completion) aspi["completion"] = *c.completion;
    if (c.errorStatus) aspi["errorStatus"] = *c.errorStatus;
    unsigned count = c.adapterCount.value_or(0);
    // An adapter that answered an inquiry counts even beyond the reported number: with 1 reported
    // and an answer from adapter 2, the count is max(1, 2 + 1) = 3.
    if (!c.adapters.empty()) count = std::max(count, c.adapters.rbegin()->first + 1);
    Json adapters = Json::array();
    for (unsigned number = 0; number < count; ++number) {
      // An adapter that gave no answer is written as an empty object, so that the position in the
      // array remains the adapter number.
      Json adapter = c.adapters.count(number) ? c.adapters[number] : Json::object();
      Json targets = Json::array();
      for (auto& [key, target] : c.aspiTargets) {
        if (std::get<0>(key) != number) continue;
        const UnitReplies& unit = c.aspiUnits[key];
        Json json = Json::object();
        json["targetId"] = std::get<2>(key);
        json["lun"] = std::get<3>(key);
        if (unit.inquiry || unit.inquiryFailed) {
          json["inquiry"] = record::Hex(unit.inquiry.value_or(Bytes{}));
        } else {
          // Used only if no INQUIRY was answered. The low five bits are the SCSI device type, and
          // 0x1F, the code for an unknown type, stands in if Get Device Type gave none.
          json["type"] = target.value("deviceType", 0x1F) & 0x1F;
        }
        ReplyJson(unit, json);
        for (const auto& [name, value] : target.items()) json[name] = value;
        targets.push_back(json);
      }
      if (!targets.empty()) adapter["targets"] = targets;
      adapters.push_back(adapter);
    }
    if (!adapters.empty()) aspi["adapters"] = adapters;
    machine["aspi"] = aspi;
  }

  if (c.vwin32Opens || c.logicalDrives || !c.driveMaps.empty()) {
    Json vwin32 = Json::object();
    // Only a refused open is written; a successful one adds no member.
    if (c.vwin32Opens && !*c.vwin32Opens) vwin32["opens"] = false;
    if (c.logicalDrives) vwin32["logicalDrives"] = *c.logicalDrives;
    if (!c.driveMaps.empty()) vwin32["driveMaps"] = c.driveMaps;
    machine["vwin32"] = vwin32;
  }
  if (!c.faults.empty()) machine["faults"] = c.faults;
  return machine;
}

}  // namespace

// Hands each exchange to the code for its API, in recorded order. The order matters, because the
// first answer is the one kept in many places and the ASPI case looks at what follows. Calls with
// other names are passed over.
Json CapturedMachine(const std::vector<Exchange>& exchanges, std::optional<std::int64_t> clock) {
  Capture c;
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    const Exchange& e = exchanges[i];
    if (e.api == "GetVersionExA") {
      if (!e.succeeded) {
        c.versionFails = true;
      } else if (!c.platformId && e.out.size() >= sizeof(win::OsVersionInfoA)) {
        const ByteReader reader(e.out.data(), e.out.size());
        c.platformId = reader.U32Le(offsetof(win::OsVersionInfoA, dwPlatformId));
      }
    } else if (e.api == "RegisterWindowMessageA") {
      // The first result is kept even if the call failed; the failure is filed as a fault besides.
      if (!c.messageId) c.messageId = e.result;
      if (!e.succeeded) Fault(c, e, false);
    } else if (e.api == "GetLogicalDrives") {
      if (!c.logicalDrives) c.logicalDrives = e.result;
    } else if (e.api == "CreateFileA") {
      NoteOpen(c, e);
    } else if (e.api == "DeviceIoControl") {
      NoteControl(c, e);
    } else if (e.api == "RegOpenKeyExA" || e.api == "RegQueryValueExA") {
      NoteRegistry(c, e);
    } else if (e.api == "LoadLibraryA") {
      if (Lower(e.target) == Lower(win::kAspiLibraryName) && !c.aspiInstalled) {
        // The first attempt to load the library decides.
        c.aspiInstalled = e.succeeded;
      }
    } else if (e.api == "GetProcAddress") {
      if (!e.succeeded && e.target == "GetASPI32SupportInfo") c.noSupportInfo = true;
      if (!e.succeeded && e.target == "SendASPI32Command") c.noSendCommand = true;
    } else if ((e.api == "CreateSemaphoreA" || e.api == "ReleaseSemaphore") && !e.succeeded) {
      // The semaphores are the library's own: a failure is kept by the entry
      // point alone.
      Json fault{{"api", e.api}, {"error", e.error}};
      bool known = false;
      for (const Json& existing : c.faults) known = known || existing == fault;
      if (!known) c.faults.push_back(fault);
    } else if (e.api == "GetASPI32SupportInfo" || e.api == "SendASPI32Command") {
      // Released before the next request block goes out: a posted completion;
      // released only after the library's abort: one that completed too late.
      bool released = false, aborted = false, releasedAfterAbort = false;
      // Send, release, send sets released for the first request; send, abort, release sets
      // releasedAfterAbort. An abort does not end the search, as only a release after it tells a
      // late completion from none, but the next ordinary request does, since later releases may be
      // its own.
      for (std::size_t j = i + 1; j < exchanges.size(); ++j) {
        const Exchange& later = exchanges[j];
        if (later.api == "SendASPI32Command" && later.code == win::kScAbortSrb) {
          aborted = true;
        } else if (later.api == "SendASPI32Command") {
          break;
        } else if (later.api == "ReleaseSemaphore") {
          (aborted ? releasedAfterAbort : released) = true;
        }
      }
      NoteAspi(c, e, released, releasedAfterAbort);
    }
  }
  return MachineJson(c, exchanges, clock);
}

}  // namespace tlx::tool
