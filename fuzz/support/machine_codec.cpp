/*
 * Translates between a flat byte string and the simulated machine, field by field, with no markers
 * to resynchronise on. Decoder and encoder walk the same order: version data and clock, ports with
 * their units, drives, volumes, registry values, ASPI adapters, VWIN32 state, faults. Lists are
 * preceded by a count, and most optional fields by a flag bit that says whether their bytes
 * follow. A field added, moved or resized on one side must change on the other too, or everything
 * after it is read from the wrong position. Both sides share the limits and the fault name table
 * below.
 */
#include "machine_codec.h"

#include <array>
#include <string>

#include "byte_writer.h"

namespace tlx::fuzz {
namespace {

// Bounds that keep one input's machine small enough for many runs a second.
constexpr std::size_t kPortNumbers = 6;
// These limits are mostly inclusive: the decoder draws Below(limit + 1), so 5 here allows 0 to 5
// entries. Changing one changes how a count byte is reduced and so what existing inputs mean.
constexpr std::size_t kMaxPorts = 5;
constexpr std::size_t kMaxBuses = 3;
constexpr std::size_t kMaxUnits = 8;
// Exclusive, unlike its neighbours: the decoder draws Below(4), so a unit gets 0 to 3 opcodes and
// EncodeUnit cuts at 3.
constexpr std::size_t kMaxCheckConditionOpcodes = 4;
constexpr std::size_t kMaxDrives = 8;
constexpr std::size_t kMaxVolumes = 8;
constexpr std::size_t kMaxRegistryValues = 8;
constexpr std::size_t kMaxAspiAdapters = 3;
constexpr std::size_t kMaxAspiTargets = 8;
constexpr std::size_t kMaxDriveMaps = 6;
constexpr std::size_t kMaxFaults = 3;
// Every AspiCompletion, AfterAbort the last.
constexpr std::size_t kAspiCompletions = 6;
// Larger than 255, so these replies go through LongBytes on both sides, while the short ones use
// SizedBytes.
constexpr std::size_t kMaxRawInquiryData = 600;
constexpr std::size_t kMaxRegistryData = 1024;
constexpr std::size_t kMaxText = 64;
constexpr std::size_t kMaxSense = 64;
// Tag the encoder writes before a spelled-out key path or value name. It must stay out of the
// cases in DecodeKeyPath and DecodeValueName, since it relies on falling into their default
// branch.
constexpr std::uint8_t kExplicit = 0xFF;

// The same path as TLXSCAN_REGISTRY_KEY in include/tlxscan.h, spelled a second time here, so the
// two have to change together.
constexpr const char* kConfigKey = "Software\\Talvex\\Orvanta\\Tlxscan";

// New names go at the end, so that the committed corpus keeps its meaning.
const std::array<const char*, 14> kFaultApis = {"",
                                                "CreateFileA",
                                                "DeviceIoControl",
                                                "RegOpenKeyExA",
                                                "RegQueryValueExA",
                                                "SendASPI32Command",
                                                "GetVersionExA",
                                                "LoadLibraryA",
                                                "GetProcAddress",
                                                "CreateSemaphoreA",
                                                "WaitForSingleObject",
                                                "GetLogicalDrives",
                                                "GetASPI32SupportInfo",
                                                "ReleaseSemaphore"};

// The remainder keeps the key within the numbers a decoded port can have: byte 8 gives 8 % 6 = 2,
// hence "Scsi Port 2".
std::string DeviceMapKey(std::uint8_t port) {
  return "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(port % kPortNumbers);
}

// An absent field consumes no input, so the encoder writes nothing for it, not even a length. A
// present but empty reply remains distinct from an absent one.
std::optional<sim::Bytes> OptionalBytes(FuzzInput& input, bool present, std::size_t max = 255) {
  if (!present) return std::nullopt;
  return input.SizedBytes(max);
}

// Carries no length: N comes from the field's type, and WriteFixed must be given an array of the
// same size.
template <std::size_t N>
std::array<std::uint8_t, N> FixedBytes(FuzzInput& input) {
  std::array<std::uint8_t, N> bytes{};
  for (std::uint8_t& byte : bytes) byte = input.U8();
  return bytes;
}

template <std::size_t N>
void WriteFixed(ByteWriter& out, const std::array<std::uint8_t, N>& bytes) {
  for (std::uint8_t byte : bytes) out.U8(byte);
}

// The first byte picks the form. Tags 0 to 2 reach well-known keys in a few bytes, where a mutated
// text would rarely spell them; tag 2 needs no further input. Other tags read the path as text of
// at most 128 bytes, the limit EncodeMachine uses as well.
std::string DecodeKeyPath(FuzzInput& input) {
  switch (input.U8()) {
    case 0:
      return DeviceMapKey(input.U8());
    case 1:
      return "HARDWARE\\RESOURCEMAP\\ScsiAdapter\\" + input.SizedText(kMaxText);
    case 2:
      return kConfigKey;
    default:
      return input.SizedText(128);
  }
}

// Works like DecodeKeyPath, but independently of it, so any name can turn up under any key. In
// case 2, byte 13 gives 13 % 6 = 1 and the name ends in "ScsiPort1.Raw".
std::string DecodeValueName(FuzzInput& input) {
  switch (input.U8()) {
    case 0:
      return "Driver";
    case 1:
      return "IOAddress";
    case 2:
      return "\\Device\\ScsiPort" + std::to_string(input.U8() % kPortNumbers) + ".Raw";
    case 3:
      return "MaxSecondsToCacheScsiStatus";
    case 4:
      return "MaxSecondsToCacheScsiSize";
    default:
      return input.SizedText(kMaxText);
  }
}

sim::Geometry DecodeGeometry(FuzzInput& input) {
  sim::Geometry geometry;
  // The halves are read in separate statements because the operands of one expression may be
  // evaluated in either order. They are 64 bits wide so that the shift by 32 is valid: low 5 and
  // high 1 make 0x100000005.
  const std::uint64_t low = input.U32();
  const std::uint64_t high = input.U32();
  geometry.cylinders = static_cast<std::int64_t>(low | (high << 32));
  geometry.mediaType = input.U32();
  geometry.tracksPerCylinder = input.U32();
  geometry.sectorsPerTrack = input.U32();
  geometry.bytesPerSector = input.U32();
  return geometry;
}

void EncodeGeometry(const sim::Geometry& geometry, ByteWriter& out) {
  // Made unsigned before the split, so a negative count travels as its bit pattern: -1 becomes two
  // words of 0xFFFFFFFF, which DecodeGeometry joins to -1 again.
  const auto cylinders = static_cast<std::uint64_t>(geometry.cylinders);
  out.U32(static_cast<std::uint32_t>(cylinders));
  out.U32(static_cast<std::uint32_t>(cylinders >> 32));
  out.U32(geometry.mediaType);
  out.U32(geometry.tracksPerCylinder);
  out.U32(geometry.sectorsPerTrack);
  out.U32(geometry.bytesPerSector);
}

}  // namespace

// Serves port units and ASPI targets alike, so a change to this layout moves the bytes of both.
sim::Unit DecodeUnit(FuzzInput& input) {
  sim::Unit unit;
  unit.pathId = input.U8();
  unit.targetId = input.U8();
  unit.lun = input.U8();
  // Bit 1 is a value in itself; bits 2 to 32 announce blocks that follow in the order of the reads
  // below.
  const std::uint8_t flags = input.U8();
  unit.claimed = (flags & 1) != 0;
  const std::size_t opcodes = input.Below(kMaxCheckConditionOpcodes);
  for (std::size_t i = 0; i < opcodes; ++i) unit.checkConditionOpcodes.insert(input.U8());
  unit.inquiry = input.SizedBytes();
  unit.serialNumberPage = OptionalBytes(input, (flags & 2) != 0);
  unit.modePage1C = OptionalBytes(input, (flags & 4) != 0);
  unit.logPage2F = OptionalBytes(input, (flags & 8) != 0);
  // The limit of 16 must equal the one EncodeUnit passes for this reply.
  unit.readCapacity = OptionalBytes(input, (flags & 16) != 0, 16);
  // One input carries sense data for at most one opcode, which need not be among the check
  // condition opcodes read above.
  if ((flags & 32) != 0) {
    const std::uint8_t opcode = input.U8();
    unit.checkConditionSense[opcode] = input.SizedBytes(kMaxSense);
  }
  return unit;
}

// Appends to the caller's vector through a writer of its own. EncodeMachine calls it between
// writes of its own writer, so the order holds as long as a writer puts its bytes straight into
// the vector.
void EncodeUnit(const sim::Unit& unit, std::vector<std::uint8_t>& bytes) {
  ByteWriter out(bytes);
  out.U8(unit.pathId);
  out.U8(unit.targetId);
  out.U8(unit.lun);
  out.U8((unit.claimed ? 1 : 0) | (unit.serialNumberPage ? 2 : 0) | (unit.modePage1C ? 4 : 0) |
         (unit.logPage2F ? 8 : 0) | (unit.readCapacity ? 16 : 0) |
         (unit.checkConditionSense.empty() ? 0 : 32));
  std::size_t opcodes = unit.checkConditionOpcodes.size();
  // A count of 4 would be reduced to 4 % 4 = 0 by the decoder, which would then take the opcodes
  // for the inquiry data. Hence the cut at 3.
  if (opcodes >= kMaxCheckConditionOpcodes) opcodes = kMaxCheckConditionOpcodes - 1;
  out.U8(static_cast<std::uint32_t>(opcodes));
  for (std::uint8_t opcode : unit.checkConditionOpcodes) {
    // Tests the count before lowering it: from 3, three opcodes are written and the fourth pass
    // stops. The other counted loops in EncodeMachine end the same way.
    if (opcodes-- == 0) break;
    out.U8(opcode);
  }
  out.SizedBytes(unit.inquiry);
  if (unit.serialNumberPage) out.SizedBytes(*unit.serialNumberPage);
  if (unit.modePage1C) out.SizedBytes(*unit.modePage1C);
  if (unit.logPage2F) out.SizedBytes(*unit.logPage2F);
  if (unit.readCapacity) out.SizedBytes(*unit.readCapacity, 16);
  if (!unit.checkConditionSense.empty()) {
    // The layout has room for one entry, so the first in the map's order is kept and the rest are
    // dropped.
    const auto& [opcode, sense] = *unit.checkConditionSense.begin();
    out.U8(opcode);
    out.SizedBytes(sense, kMaxSense);
  }
}

sim::Machine DecodeMachine(FuzzInput& input) {
  sim::Machine machine;
  machine.platformId = input.Below(3);
  const std::uint8_t machineFlags = input.U8();
  machine.versionQueryFails = (machineFlags & 1) != 0;
  // Without the flag the id keeps the value a new Machine starts with. The encoder records just
  // whether it is 0, so a particular non-zero id is not carried over.
  if ((machineFlags & 2) != 0) machine.messageId = 0;
  machine.clock = input.U32();

  const std::size_t ports = input.Below(kMaxPorts + 1);
  for (std::size_t p = 0; p < ports; ++p) {
    // Each number is drawn on its own from 0 to 5, so two entries of one input can name the same
    // port.
    const int number = static_cast<int>(input.Below(kPortNumbers));
    const std::uint8_t flags = input.U8();
    sim::Port port;
    port.opens = (flags & 1) != 0;
    port.buses.resize(input.Below(kMaxBuses + 1));
    for (sim::Bus& bus : port.buses) bus.initiatorId = input.U8();
    port.alignmentMask = input.U32();
    if ((flags & 2) != 0) port.rawInquiryData = input.LongBytes(kMaxRawInquiryData);
    if ((flags & 4) != 0) port.driver = input.SizedText(kMaxText);
    if ((flags & 8) != 0) port.ioAddress = input.U32();
    if ((flags & 16) != 0) port.interfaceType = input.U32();
    const std::size_t units = input.Below(kMaxUnits + 1);
    for (std::size_t u = 0; u < units; ++u) port.units.push_back(DecodeUnit(input));
    // Ports are added before the registry section is read, so values spelled out in the input are
    // set after those that AddPort derives.
    machine.AddPort(number, std::move(port));
  }

  const std::size_t drives = input.Below(kMaxDrives + 1);
  for (std::size_t d = 0; d < drives; ++d) {
    // Reduced to 0 to 15, so byte 18 means drive 2. When a number repeats, the later drive
    // replaces the earlier one.
    const int number = input.U8() % 16;
    sim::PhysicalDrive drive;
    drive.port = input.U8();
    drive.pathId = input.U8();
    drive.targetId = input.U8();
    drive.lun = input.U8();
    const std::uint8_t flags = input.U8();
    drive.opens = (flags & 1) != 0;
    if ((flags & 2) != 0) drive.geometry = DecodeGeometry(input);
    if ((flags & 4) != 0) drive.rawGeometry = input.SizedBytes(64);
    if ((flags & 8) != 0) drive.inquiryBytes5And6 = FixedBytes<2>(input);
    if ((flags & 16) != 0) drive.rawInquiryData = input.LongBytes(kMaxRawInquiryData);
    machine.drives[number] = drive;
  }

  const std::size_t volumes = input.Below(kMaxVolumes + 1);
  for (std::size_t v = 0; v < volumes; ++v) {
    const char letter = static_cast<char>('A' + input.Below(26));
    const std::uint8_t flags = input.U8();
    sim::Volume volume;
    volume.opens = (flags & 1) != 0;
    // Read whether or not the flag is set, so toggling the flag does not shift the bytes that
    // follow.
    const std::uint8_t drive = input.U8();
    if ((flags & 2) != 0) volume.drive = drive % 16;
    machine.volumes[letter] = volume;
  }

  const std::size_t values = input.Below(kMaxRegistryValues + 1);
  for (std::size_t v = 0; v < values; ++v) {
    // Path and name are read in separate statements: as arguments of one call they could be
    // evaluated in either order, and the input would be split differently.
    const std::string keyPath = DecodeKeyPath(input);
    const std::string name = DecodeValueName(input);
    sim::RegistryValue value;
    value.type = input.U32();
    value.data = input.LongBytes(kMaxRegistryData);
    machine.SetValue(keyPath, name, std::move(value));
  }

  const std::uint8_t aspiFlags = input.U8();
  machine.aspi.installed = (aspiFlags & 1) != 0;
  machine.aspi.hasGetSupportInfo = (aspiFlags & 2) != 0;
  machine.aspi.hasSendCommand = (aspiFlags & 4) != 0;
  // Below keeps the cast inside the enumeration. A new completion needs kAspiCompletions raised,
  // or it can't be reached from input.
  machine.aspi.completion = static_cast<sim::AspiCompletion>(input.Below(kAspiCompletions));
  machine.aspi.errorStatus = input.U8();
  const std::size_t adapters = input.Below(kMaxAspiAdapters + 1);
  for (std::size_t a = 0; a < adapters; ++a) {
    sim::AspiAdapter adapter;
    adapter.managerId = FixedBytes<16>(input);
    adapter.identifier = FixedBytes<16>(input);
    adapter.scsiId = input.U8();
    adapter.unique = FixedBytes<16>(input);
    const std::size_t targets = input.Below(kMaxAspiTargets + 1);
    for (std::size_t t = 0; t < targets; ++t) {
      const std::uint8_t targetId = input.U8();
      const std::uint8_t lun = input.U8();
      sim::AspiTarget target;
      target.deviceType = input.U8();
      target.driveFlags = input.U8();
      target.int13Unit = input.U8();
      target.heads = input.U8();
      target.sectors = input.U8();
      target.unit = DecodeUnit(input);
      // Targets are keyed by target id and LUN; a repeated pair replaces the earlier target.
      adapter.targets[{targetId, lun}] = std::move(target);
    }
    machine.aspi.adapters.push_back(std::move(adapter));
  }

  machine.vwin32.opens = (input.U8() & 1) != 0;
  machine.vwin32.logicalDrives = input.U32();
  const std::size_t maps = input.Below(kMaxDriveMaps + 1);
  for (std::size_t m = 0; m < maps; ++m) {
    const char letter = static_cast<char>('A' + input.Below(26));
    sim::DriveMap map;
    map.int13Unit = input.U8();
    const std::uint8_t flags = input.U8();
    map.callFails = (flags & 1) != 0;
    map.carry = (flags & 2) != 0;
    machine.vwin32.driveMaps[letter] = map;
  }

  const std::size_t faults = input.Below(kMaxFaults + 1);
  for (std::size_t f = 0; f < faults; ++f) {
    sim::Fault fault;
    // The byte is an index into the table. Values below 14 keep their name when the table grows at
    // its end, while larger ones, now wrapped (14 to 0), change theirs.
    fault.api = kFaultApis[input.Below(kFaultApis.size())];
    fault.target = input.SizedText(kMaxText);
    const std::uint8_t flags = input.U8();
    fault.truncate = (flags & 1) != 0;
    // Sequence, opcode and code take up their bytes even when their flag is clear, so a flipped
    // flag changes one condition and leaves the rest of the fault in place.
    const std::uint16_t sequence = input.U16();
    if ((flags & 2) != 0) fault.sequence = sequence;
    const std::uint8_t opcode = input.U8();
    if ((flags & 4) != 0) fault.opcode = opcode;
    const std::uint32_t code = input.U32();
    if ((flags & 8) != 0) fault.code = code;
    fault.truncateTo = input.U16();
    // A failed request reports an error; 0 would read as success.
    fault.error = input.U32();
    // A fault that was encoded with error 0 therefore reads back with 31.
    if (fault.error == 0) fault.error = 31;
    machine.faults.push_back(std::move(fault));
  }
  return machine;
}

// Each list is cut to the decoder's limit before its count is written, because a larger count
// would be reduced by the remainder there and the surplus entries read as other fields.
std::vector<std::uint8_t> EncodeMachine(const sim::Machine& machine) {
  std::vector<std::uint8_t> bytes;
  ByteWriter out(bytes);
  out.U8(machine.platformId);
  out.U8((machine.versionQueryFails ? 1 : 0) | (machine.messageId == 0 ? 2 : 0));
  out.U32(static_cast<std::uint32_t>(machine.clock));

  // The count precedes the entries, so ports with an encodable number are counted first: of ports
  // 0, 3 and 9, the count is 2 and port 9 is left out.
  std::size_t ports = 0;
  for (const auto& [number, port] : machine.ports) {
    if (number >= 0 && static_cast<std::size_t>(number) < kPortNumbers) ++ports;
  }
  if (ports > kMaxPorts) ports = kMaxPorts;
  out.U8(static_cast<std::uint32_t>(ports));
  for (const auto& [number, port] : machine.ports) {
    // This skip has to come before the countdown below, or a port that is not written would use up
    // a place in the count.
    if (number < 0 || static_cast<std::size_t>(number) >= kPortNumbers) continue;
    if (ports-- == 0) break;
    out.U8(static_cast<std::uint32_t>(number));
    out.U8((port.opens ? 1 : 0) | (port.rawInquiryData ? 2 : 0) | (port.driver ? 4 : 0) |
           (port.ioAddress ? 8 : 0) | (port.interfaceType ? 16 : 0));
    const std::size_t buses = port.buses.size() < kMaxBuses ? port.buses.size() : kMaxBuses;
    out.U8(static_cast<std::uint32_t>(buses));
    for (std::size_t b = 0; b < buses; ++b) out.U8(port.buses[b].initiatorId);
    out.U32(port.alignmentMask);
    if (port.rawInquiryData) out.LongBytes(*port.rawInquiryData, kMaxRawInquiryData);
    if (port.driver) out.SizedText(*port.driver, kMaxText);
    if (port.ioAddress) out.U32(*port.ioAddress);
    if (port.interfaceType) out.U32(*port.interfaceType);
    const std::size_t units = port.units.size() < kMaxUnits ? port.units.size() : kMaxUnits;
    out.U8(static_cast<std::uint32_t>(units));
    for (std::size_t u = 0; u < units; ++u) EncodeUnit(port.units[u], bytes);
  }

  std::size_t drives = machine.drives.size() < kMaxDrives ? machine.drives.size() : kMaxDrives;
  out.U8(static_cast<std::uint32_t>(drives));
  for (const auto& [number, drive] : machine.drives) {
    if (drives-- == 0) break;
    out.U8(static_cast<std::uint32_t>(number));
    out.U8(drive.port);
    out.U8(drive.pathId);
    out.U8(drive.targetId);
    out.U8(drive.lun);
    out.U8((drive.opens ? 1 : 0) | (drive.geometry ? 2 : 0) | (drive.rawGeometry ? 4 : 0) |
           (drive.inquiryBytes5And6 ? 8 : 0) | (drive.rawInquiryData ? 16 : 0));
    if (drive.geometry) EncodeGeometry(*drive.geometry, out);
    if (drive.rawGeometry) out.SizedBytes(*drive.rawGeometry, 64);
    if (drive.inquiryBytes5And6) WriteFixed(out, *drive.inquiryBytes5And6);
    if (drive.rawInquiryData) out.LongBytes(*drive.rawInquiryData, kMaxRawInquiryData);
  }

  std::size_t volumes = machine.volumes.size() < kMaxVolumes ? machine.volumes.size() : kMaxVolumes;
  out.U8(static_cast<std::uint32_t>(volumes));
  for (const auto& [letter, volume] : machine.volumes) {
    if (volumes-- == 0) break;
    // Letters travel as their distance from 'A': 'C' is written as 2, and the decoder adds it to
    // 'A' again.
    out.U8(static_cast<std::uint32_t>(letter - 'A'));
    out.U8((volume.opens ? 1 : 0) | (volume.drive ? 2 : 0));
    // The 0 fills the byte that the decoder reads even for a volume without a drive.
    out.U8(volume.drive ? static_cast<std::uint32_t>(*volume.drive) : 0);
  }

  // Every registry value as written, including those AddPort derives again.
  std::vector<
      std::pair<const std::string*, const std::pair<const std::string, sim::RegistryValue>*>>
      values;
  // Flattens all keys into one list of pointers into the machine's own registry, so nothing is
  // copied; the machine must stay unchanged until the values are written.
  for (const auto& [path, key] : machine.registry) {
    for (const auto& value : key.values) values.emplace_back(&path, &value);
  }
  // The limit of 8 applies to the registry as a whole, not per key, so keys late in the map's
  // order lose their values first.
  if (values.size() > kMaxRegistryValues) values.resize(kMaxRegistryValues);
  out.U8(static_cast<std::uint32_t>(values.size()));
  for (const auto& [path, value] : values) {
    // Path and name are written as plain text even where a short tag exists, so the encoder needs
    // no matching against the decoder's cases.
    out.U8(kExplicit);
    out.SizedText(*path, 128);
    out.U8(kExplicit);
    out.SizedText(value->first, kMaxText);
    out.U32(value->second.type);
    out.LongBytes(value->second.data, kMaxRegistryData);
  }

  out.U8((machine.aspi.installed ? 1 : 0) | (machine.aspi.hasGetSupportInfo ? 2 : 0) |
         (machine.aspi.hasSendCommand ? 4 : 0));
  out.U8(static_cast<std::uint32_t>(machine.aspi.completion));
  out.U8(machine.aspi.errorStatus);
  const std::size_t adapters = machine.aspi.adapters.size() < kMaxAspiAdapters
                                   ? machine.aspi.adapters.size()
                                   : kMaxAspiAdapters;
  out.U8(static_cast<std::uint32_t>(adapters));
  for (std::size_t a = 0; a < adapters; ++a) {
    const sim::AspiAdapter& adapter = machine.aspi.adapters[a];
    WriteFixed(out, adapter.managerId);
    WriteFixed(out, adapter.identifier);
    out.U8(adapter.scsiId);
    WriteFixed(out, adapter.unique);
    std::size_t targets =
        adapter.targets.size() < kMaxAspiTargets ? adapter.targets.size() : kMaxAspiTargets;
    out.U8(static_cast<std::uint32_t>(targets));
    // Written as target id, then LUN, the order in which the decoder rebuilds the pair.
    for (const auto& [address, target] : adapter.targets) {
      if (targets-- == 0) break;
      out.U8(address.first);
      out.U8(address.second);
      out.U8(target.deviceType);
      out.U8(target.driveFlags);
      out.U8(target.int13Unit);
      out.U8(target.heads);
      out.U8(target.sectors);
      EncodeUnit(target.unit, bytes);
    }
  }

  out.U8(machine.vwin32.opens ? 1 : 0);
  out.U32(machine.vwin32.logicalDrives);
  std::size_t maps = machine.vwin32.driveMaps.size() < kMaxDriveMaps
                         ? machine.vwin32.driveMaps.size()
                         : kMaxDriveMaps;
  out.U8(static_cast<std::uint32_t>(maps));
  for (const auto& [letter, map] : machine.vwin32.driveMaps) {
    if (maps-- == 0) break;
    out.U8(static_cast<std::uint32_t>(letter - 'A'));
    out.U8(map.int13Unit);
    out.U8((map.callFails ? 1 : 0) | (map.carry ? 2 : 0));
  }

  std::size_t faults = machine.faults.size() < kMaxFaults ? machine.faults.size() : kMaxFaults;
  out.U8(static_cast<std::uint32_t>(faults));
  for (const sim::Fault& fault : machine.faults) {
    if (faults-- == 0) break;
    // Stays 0 when the name is not in the table, so such a fault reads back with the table's first
    // entry instead of its own name.
    std::uint32_t api = 0;
    for (std::size_t i = 0; i < kFaultApis.size(); ++i) {
      if (fault.api == kFaultApis[i]) api = static_cast<std::uint32_t>(i);
    }
    out.U8(api);
    out.SizedText(fault.target, kMaxText);
    out.U8((fault.truncate ? 1 : 0) | (fault.sequence ? 2 : 0) | (fault.opcode ? 4 : 0) |
           (fault.code ? 8 : 0));
    // Unset conditions are written as 0 to keep the fault's width; the flag bits above, not the
    // zeros, tell the decoder that they are unset.
    out.U16(fault.sequence ? static_cast<std::uint32_t>(*fault.sequence) : 0);
    out.U8(fault.opcode.value_or(0));
    out.U32(fault.code.value_or(0));
    out.U16(fault.truncateTo);
    out.U32(fault.error);
  }
  return bytes;
}

}  // namespace tlx::fuzz
