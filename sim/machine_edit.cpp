/*
 * Checks an edit against a machine and then carries it out, with one visitor for each step.
 * ApplyEdit runs Problem first and stops at its message, so Apply can dereference and use at()
 * without checks of its own. A new alternative of MachineEdit needs a call operator in both
 * visitors. Where an edit nests optionals, an unset outer one leaves the field alone and an empty
 * inner one clears it.
 */
#include "machine_edit.h"

#include <algorithm>
#include <utility>

namespace tlx::sim {
namespace {

// The unit model of a port's unit or an ASPI target; null when there is none.
const Unit* FindEditedUnit(const Machine& machine, const UnitAddress& address) {
  if (!address.aspi) {
    return machine.FindUnit(address.port, address.pathId, address.targetId, address.lun);
  }
  // For an ASPI address `port` is an index into the adapters, and `pathId` plays no part.
  if (address.port >= machine.aspi.adapters.size()) return nullptr;
  const auto& targets = machine.aspi.adapters[address.port].targets;
  const auto found = targets.find({address.targetId, address.lun});
  return found == targets.end() ? nullptr : &found->second.unit;
}

Unit* FindEditedUnit(Machine& machine, const UnitAddress& address) {
  return const_cast<Unit*>(FindEditedUnit(std::as_const(machine), address));
}

// The unit must exist: the adapter index is not checked here, and erasing the end iterator of the
// vector would be undefined. Later units of a port move down, so pointers to them no longer hold.
void RemoveUnit(Machine& machine, const UnitAddress& address) {
  if (address.aspi) {
    machine.aspi.adapters[address.port].targets.erase({address.targetId, address.lun});
    return;
  }
  auto& units = machine.ports.at(address.port).units;
  units.erase(std::find_if(units.begin(), units.end(), [&](const Unit& unit) {
    return unit.pathId == address.pathId && unit.targetId == address.targetId &&
           unit.lun == address.lun;
  }));
}

struct Problem {
  const Machine& machine;

  std::optional<std::string> operator()(const UnitEdit& edit) const {
    if (FindEditedUnit(machine, edit.unit)) return std::nullopt;
    // Describe already begins with "ASPI adapter" for a target, which gives "no ASPI adapter 0
    // target 2 lun 0".
    return (edit.unit.aspi ? "no " : "no unit at ") + edit.unit.Describe();
  }
  std::optional<std::string> operator()(const DriveEdit& edit) const {
    if (machine.drives.count(edit.drive)) return std::nullopt;
    return "no physical drive " + std::to_string(edit.drive);
  }
  std::optional<std::string> operator()(const PortEdit& edit) const {
    if (machine.ports.count(edit.port)) return std::nullopt;
    return "no SCSI port " + std::to_string(edit.port);
  }
  std::optional<std::string> operator()(const VolumeEdit& edit) const {
    if (!edit.create && !machine.volumes.count(edit.letter)) {
      return "no volume " + std::string(1, edit.letter) + ":";
    }
    // Three cases: unset keeps the drive, empty means no drive, and a number must name a drive the
    // machine has. Only the last can fail.
    if (edit.drive && *edit.drive && !machine.drives.count(**edit.drive)) {
      return "no physical drive " + std::to_string(**edit.drive);
    }
    return std::nullopt;
  }
  // SetValue creates missing keys, so there is nothing to look up beforehand.
  std::optional<std::string> operator()(const RegistryEdit&) const { return std::nullopt; }
};

struct Apply {
  Machine& machine;

  void operator()(const UnitEdit& edit) const {
    // Removal wins over the other members of the edit, which are then ignored.
    if (edit.remove) {
      RemoveUnit(machine, edit.unit);
      return;
    }
    Unit& unit = *FindEditedUnit(machine, edit.unit);
    // Must come before the single opcodes, since it may replace the whole set. Replies that set
    // {0x12} with failOpcode 0x4D end as {0x12, 0x4D}; the other order would lose 0x4D.
    edit.replies.ApplyTo(unit);
    if (edit.failOpcode) unit.checkConditionOpcodes.insert(*edit.failOpcode);
    // Erasing comes after inserting, so an opcode named in both members ends up answered.
    if (edit.answerOpcode) unit.checkConditionOpcodes.erase(*edit.answerOpcode);
  }
  void operator()(const DriveEdit& edit) const {
    PhysicalDrive& drive = machine.drives.at(edit.drive);
    if (edit.opens) drive.opens = *edit.opens;
    if (edit.geometry) drive.geometry = *edit.geometry;
    if (edit.rawGeometry) drive.rawGeometry = *edit.rawGeometry;
  }
  void operator()(const PortEdit& edit) const {
    Port& port = machine.ports.at(edit.port);
    if (edit.opens) port.opens = *edit.opens;
    // An empty inner value brings back the data built from the port's buses and units.
    if (edit.rawInquiryData) port.rawInquiryData = *edit.rawInquiryData;
    if (edit.alignmentMask) port.alignmentMask = *edit.alignmentMask;
  }
  void operator()(const VolumeEdit& edit) const {
    if (edit.remove) {
      machine.volumes.erase(edit.letter);
      return;
    }
    // Adds a volume that opens and lies on no drive when the letter is new, which Problem lets
    // through only with `create`. An existing volume keeps whatever the edit does not set.
    Volume& volume = machine.volumes[edit.letter];
    if (edit.opens) volume.opens = *edit.opens;
    if (edit.drive) volume.drive = *edit.drive;
  }
  void operator()(const RegistryEdit& edit) const {
    machine.SetValue(edit.keyPath, edit.valueName, edit.value);
  }
};

}  // namespace

void UnitReplies::ApplyTo(Unit& unit) const {
  if (serialNumberPage) unit.serialNumberPage = *serialNumberPage;
  // Comes after the raw page, so `serial` wins when both are set.
  if (serial) {
    // The low five bits of INQUIRY byte 0 are the device type and the upper three the qualifier:
    // 0x25 gives type 5. A unit without INQUIRY data counts as type 0.
    const std::uint8_t deviceType = unit.inquiry.empty() ? 0 : unit.inquiry[0] & 0x1F;
    unit.serialNumberPage = MakeSerialNumberPage(*serial, deviceType);
  }
  if (modePage1C) unit.modePage1C = *modePage1C;
  if (logPage2F) unit.logPage2F = *logPage2F;
  if (readCapacity) unit.readCapacity = *readCapacity;
  // Sets and maps are replaced whole, not merged, so an empty set removes every earlier opcode.
  if (checkConditionOpcodes) unit.checkConditionOpcodes = *checkConditionOpcodes;
  if (ioErrorOpcodes) unit.ioErrorOpcodes = *ioErrorOpcodes;
  if (commandSeconds) unit.commandSeconds = *commandSeconds;
  if (neverCompleteOpcodes) unit.neverCompleteOpcodes = *neverCompleteOpcodes;
  if (checkConditionSense) unit.checkConditionSense = *checkConditionSense;
}

std::string UnitAddress::Describe() const {
  if (aspi) {
    return "ASPI adapter " + std::to_string(port) + " target " + std::to_string(targetId) +
           " lun " + std::to_string(lun);
  }
  return "port " + std::to_string(port) + " path " + std::to_string(pathId) + " target " +
         std::to_string(targetId) + " lun " + std::to_string(lun);
}

std::optional<std::string> EditProblem(const MachineEdit& edit, const Machine& machine) {
  return std::visit(Problem{machine}, edit);
}

std::optional<std::string> ApplyEdit(const MachineEdit& edit, Machine& machine) {
  // The whole check runs before the first change, so a refused edit leaves nothing half done.
  if (auto problem = EditProblem(edit, machine)) return problem;
  std::visit(Apply{machine}, edit);
  return std::nullopt;
}

}  // namespace tlx::sim
