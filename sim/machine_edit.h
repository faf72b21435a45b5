// Changes to a running machine: what a timed change of a machine file and a
// change step of a replay scenario do. Both are applied here, the same way.
#ifndef TLXSCAN_SIM_MACHINE_EDIT_H
#define TLXSCAN_SIM_MACHINE_EDIT_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "machine.h"

namespace tlx::sim {

// What a unit answers besides its INQUIRY data: a unit's own values in a
// machine file, or what a change sets. Unset members are left alone; a reply
// set to an empty optional (null) is answered with CHECK CONDITION.
struct UnitReplies {
  std::optional<std::optional<Bytes>> serialNumberPage;
  std::optional<std::string> serial;  // built with the unit's own device type
  std::optional<std::optional<Bytes>> modePage1C;
  std::optional<std::optional<Bytes>> logPage2F;
  std::optional<std::optional<Bytes>> readCapacity;
  std::optional<std::set<std::uint8_t>> checkConditionOpcodes;
  std::optional<std::set<std::uint8_t>> ioErrorOpcodes;
  std::optional<std::map<std::uint8_t, std::uint32_t>> commandSeconds;
  std::optional<std::set<std::uint8_t>> neverCompleteOpcodes;
  std::optional<std::map<std::uint8_t, Bytes>> checkConditionSense;

  void ApplyTo(Unit& unit) const;
};

// A port's unit (port, path, target, LUN) or an ASPI target (adapter, target, LUN).
struct UnitAddress {
  bool aspi = false;
  std::uint8_t port = 0;  // the adapter of an ASPI target
  std::uint8_t pathId = 0, targetId = 0, lun = 0;

  // "port 0 path 0 target 2 lun 0", "ASPI adapter 0 target 2 lun 0".
  std::string Describe() const;
};

struct UnitEdit {
  UnitAddress unit;
  UnitReplies replies;
  // One opcode more or less that the unit answers with CHECK CONDITION.
  std::optional<std::uint8_t> failOpcode, answerOpcode;
  bool remove = false;  // the unit goes away
};

struct DriveEdit {
  int drive = 0;
  std::optional<bool> opens;
  std::optional<std::optional<Geometry>> geometry;
  std::optional<std::optional<Bytes>> rawGeometry;
};

struct PortEdit {
  int port = 0;
  std::optional<bool> opens;
  std::optional<std::optional<Bytes>> rawInquiryData;
  std::optional<std::uint32_t> alignmentMask;
};

// `create` adds the volume when the machine lacks it; `remove` takes it away.
struct VolumeEdit {
  char letter = 'C';
  bool create = false;
  bool remove = false;
  std::optional<bool> opens;
  std::optional<std::optional<int>> drive;  // the physical drive it lies on, or none
};

struct RegistryEdit {
  std::string keyPath;
  std::string valueName;
  RegistryValue value;
};

using MachineEdit = std::variant<UnitEdit, DriveEdit, PortEdit, VolumeEdit, RegistryEdit>;

// Why `edit` cannot apply to `machine`: it names a unit, drive, port or
// volume the machine lacks, or puts a volume on a drive it lacks ("no unit
// at port 0 path 0 target 9 lun 0"). Nothing when it can.
std::optional<std::string> EditProblem(const MachineEdit& edit, const Machine& machine);

// Applies `edit`, or returns its problem and leaves the machine as it was.
std::optional<std::string> ApplyEdit(const MachineEdit& edit, Machine& machine);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_MACHINE_EDIT_H
