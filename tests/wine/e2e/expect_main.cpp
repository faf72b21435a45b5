// Host side of the end-to-end test under Wine. For one machine file it writes
// what the port-driver double serves and what the host build reports:
//
//   table0.bin     the double's reply table for the machine as it starts
//   table1.bin     the same after every timed change (only with a timeline)
//   registry.txt   the machine's registry: "key\tPATH", then "value\tNAME\tTYPE\tHEX"
//   expect0.json   the tree as the host library reports it (the tool's walk)
//   expect1.json   the same after the timed changes and the cache lives
//   aspi0.bin      the ASPI manager double's table (Windows 95/98/Me machines),
//   aspi1.bin      and the same after the timed changes
//   expect.txt     "family nt|win9x", "drives MASK" (win9x: what
//                  GetLogicalDrives reports), "volumes LETTERS" (nt: the machine's
//                  volumes, which the double serves), "wait SECONDS" (the real time to wait before
//                  the second walk), "exact 0|1" (whether request counts must match exactly),
//                  "broadcasts PHASE WPARAM,LPARAM ...", and "count PHASE NAME CREATE CLOSE INQUIRY
//                  CAPS PT PTD GEOMETRY OTHER" per device, summed up to the end of the phase, and
//                  "aspi PHASE SUPPORTINFO COMMAND0..6 OTHER POSTPROC" likewise,
//                  "waits PHASE ALL TIMEDOUT" the library's WaitForSingleObject calls
//
// The replies of each device are taken from the simulator itself, through
// the platform interface, so the double answers byte for byte as the
// simulator does. Usage: tlxscan_e2e_expect MACHINE.json OUTDIR. Exits 3
// for a machine the double does not serve (Windows 95/98/Me, faults).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "double_protocol.h"

#include "json_report.h"
#include "library_client.h"
#include "machine.h"
#include "machine_file.h"
#include "sim_machine.h"
#include "tree_walk.h"

namespace {

using tlx::sim::Bytes;
using tlx::sim::Machine;
using tlx::sim::SimMachine;
namespace win = tlx::win;

constexpr std::uint32_t kDefaultCacheLife = 30;
// A second walk is made only when the caches expire within this many seconds
// of real time, so the run stays short.
constexpr std::uint32_t kLongestWait = 6;
// The exit status for a machine the double does not serve.
constexpr int kNotServed = 3;

struct DeviceName {
  std::string name;  // after "\\.\"
  std::uint32_t kind = 0;
};

void PutWord(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutPadded(Bytes& out, const Bytes& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
  while (out.size() % 4 != 0) out.push_back(0);
}

void PutBlob(Bytes& out, const std::optional<Bytes>& bytes) {
  if (!bytes) {
    PutWord(out, TLX_DOUBLE_ABSENT);
    return;
  }
  PutWord(out, static_cast<std::uint32_t>(bytes->size()));
  PutPadded(out, *bytes);
}

void PutUnitReplies(Bytes& table, const tlx::sim::Unit& unit) {
  PutWord(table, static_cast<std::uint32_t>(unit.checkConditionOpcodes.size()));
  for (const std::uint8_t opcode : unit.checkConditionOpcodes) PutWord(table, opcode);
  PutBlob(table, unit.inquiry);
  PutBlob(table, unit.serialNumberPage);
  PutBlob(table, unit.modePage1C);
  PutBlob(table, unit.logPage2F);
  PutBlob(table, unit.readCapacity);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every device the double serves for a machine: ports, drives, volumes.
std::vector<DeviceName> DevicesOf(const Machine& m) {
  std::vector<DeviceName> names;
  for (const auto& [number, port] : m.ports) {
    names.push_back({"scsi" + std::to_string(number) + ":", TLX_DOUBLE_KIND_PORT});
  }
  for (const auto& [number, drive] : m.drives) {
    names.push_back({"physicaldrive" + std::to_string(number), TLX_DOUBLE_KIND_DRIVE});
  }
  for (const auto& [letter, volume] : m.volumes) {
    names.push_back({std::string(1, letter) + ":", TLX_DOUBLE_KIND_VOLUME});
  }
  if (m.platformId == win::kVerPlatformWin32Windows) {
    names.push_back({"VWIN32", TLX_DOUBLE_KIND_VWIN32});
  }
  return names;
}

// One control request to the simulator: the Win32 error, or 0 and the reply.
std::pair<std::uint32_t, Bytes> Ask(SimMachine& sim, win::Handle handle, std::uint32_t code,
                                    std::uint32_t outSize) {
  Bytes out(outSize);
  std::uint32_t returned = 0;
  if (!sim.DeviceIoControl(handle, code, nullptr, 0, out.data(), outSize, &returned)) {
    const std::uint32_t error = sim.GetLastError();
    return {error != 0 ? error : 31u, {}};
  }
  out.resize(std::min<std::size_t>(returned, out.size()));
  return {0u, out};
}

Bytes CompileTable(SimMachine& sim, const std::vector<DeviceName>& names) {
  const Machine m = sim.Snapshot();
  std::size_t unitCount = 0;
  for (const auto& [number, port] : m.ports) unitCount += port.units.size();

  Bytes table;
  PutWord(table, TLX_DOUBLE_MAGIC);
  PutWord(table, TLX_DOUBLE_VERSION);
  PutWord(table, static_cast<std::uint32_t>(names.size()));
  PutWord(table, static_cast<std::uint32_t>(unitCount));

  for (const DeviceName& device : names) {
    Bytes name(TLX_DOUBLE_NAME_SIZE, 0);
    std::copy(device.name.begin(), device.name.end(), name.begin());
    table.insert(table.end(), name.begin(), name.end());
    PutWord(table, device.kind);

    bool opens = false;
    std::uint32_t routeError = 0;
    int portNumber = -1;
    const tlx::sim::PhysicalDrive* drive = nullptr;
    if (device.kind == TLX_DOUBLE_KIND_VWIN32) {
      opens = m.vwin32.opens;
    } else if (device.kind == TLX_DOUBLE_KIND_PORT) {
      portNumber = std::stoi(device.name.substr(4));
      const auto port = m.ports.find(portNumber);
      opens = port != m.ports.end() && port->second.opens;
    } else {
      int driveNumber = -1;
      if (device.kind == TLX_DOUBLE_KIND_DRIVE) {
        driveNumber = std::stoi(device.name.substr(13));
        const auto found = m.drives.find(driveNumber);
        opens = found != m.drives.end() && found->second.opens;
      } else {
        const auto volume = m.volumes.find(device.name[0]);
        opens = volume != m.volumes.end() && volume->second.opens;
        if (volume != m.volumes.end() && volume->second.drive) driveNumber = *volume->second.drive;
        // A volume on no physical drive takes no SCSI or disk request.
        if (driveNumber < 0 || m.drives.count(driveNumber) == 0) routeError = 1;
      }
      const auto found = m.drives.find(driveNumber);
      if (found != m.drives.end()) {
        drive = &found->second;
        portNumber = drive->port;
      }
    }
    const auto port = m.ports.find(portNumber);
    const bool portPresent = port != m.ports.end();
    PutWord(table, opens ? 1 : 0);
    PutWord(table, routeError);
    PutWord(table, portNumber < 0 ? 0 : static_cast<std::uint32_t>(portNumber));
    PutWord(table, portPresent ? 1 : 0);
    PutWord(table, portPresent ? port->second.alignmentMask : 0);
    PutWord(table, drive ? 1 : 0);
    PutWord(table, drive ? drive->pathId : 0);
    PutWord(table, drive ? drive->targetId : 0);
    PutWord(table, drive ? drive->lun : 0);

    std::array<std::pair<std::uint32_t, Bytes>, TLX_DOUBLE_DEVICE_REPLIES> replies{};
    if (device.kind == TLX_DOUBLE_KIND_VWIN32) {
      // Per drive letter: present, Int 13h unit, the call fails, carry set.
      Bytes maps(4 * 26, 0);
      for (const auto& [letter, map] : m.vwin32.driveMaps) {
        if (letter < 'A' || letter > 'Z') continue;
        const std::size_t at = 4 * static_cast<std::size_t>(letter - 'A');
        maps[at] = 1;
        maps[at + 1] = map.int13Unit;
        maps[at + 2] = map.callFails ? 1 : 0;
        maps[at + 3] = map.carry ? 1 : 0;
      }
      replies[TLX_DOUBLE_REPLY_INQUIRY_DATA] = {0u, maps};
    } else if (opens) {
      const win::Handle handle =
          sim.CreateFileA(("\\\\.\\" + device.name).c_str(), win::kGenericRead | win::kGenericWrite,
                          win::kFileShareRead | win::kFileShareWrite, win::kOpenExisting, 0);
      if (handle != win::kInvalidHandleValue) {
        replies[TLX_DOUBLE_REPLY_INQUIRY_DATA] =
            Ask(sim, handle, win::kIoctlScsiGetInquiryData, 65536);
        replies[TLX_DOUBLE_REPLY_CAPABILITIES] =
            Ask(sim, handle, win::kIoctlScsiGetCapabilities, 65536);
        replies[TLX_DOUBLE_REPLY_GEOMETRY] =
            Ask(sim, handle, win::kIoctlDiskGetDriveGeometry, 4096);
        sim.CloseHandle(handle);
      }
    }
    for (const auto& [error, bytes] : replies) {
      PutWord(table, error);
      PutWord(table, static_cast<std::uint32_t>(bytes.size()));
      PutPadded(table, bytes);
    }
  }

  for (const auto& [number, port] : m.ports) {
    for (const tlx::sim::Unit& unit : port.units) {
      PutWord(table, static_cast<std::uint32_t>(number));
      PutWord(table, unit.pathId);
      PutWord(table, unit.targetId);
      PutWord(table, unit.lun);
      PutUnitReplies(table, unit);
    }
  }
  return table;
}

// The ASPI manager double's table (double_protocol.h).
Bytes CompileAspiTable(const Machine& m, std::uint32_t completion) {
  Bytes table;
  PutWord(table, TLX_ASPI_MAGIC);
  PutWord(table, TLX_DOUBLE_VERSION);
  PutWord(table, completion);
  PutWord(table, m.aspi.errorStatus);
  PutWord(table, static_cast<std::uint32_t>(m.aspi.adapters.size()));
  for (const tlx::sim::AspiAdapter& adapter : m.aspi.adapters) {
    PutPadded(table, Bytes(adapter.managerId.begin(), adapter.managerId.end()));
    PutPadded(table, Bytes(adapter.identifier.begin(), adapter.identifier.end()));
    PutPadded(table, Bytes(adapter.unique.begin(), adapter.unique.end()));
    PutWord(table, adapter.scsiId);
    PutWord(table, static_cast<std::uint32_t>(adapter.targets.size()));
    for (const auto& [address, target] : adapter.targets) {
      PutWord(table, address.first);
      PutWord(table, address.second);
      PutWord(table, target.deviceType);
      PutWord(table, target.driveFlags);
      PutWord(table, target.int13Unit);
      PutWord(table, target.heads);
      PutWord(table, target.sectors);
      PutUnitReplies(table, target.unit);
    }
  }
  return table;
}

std::string RegistryText(const Machine& m) {
  std::ostringstream out;
  for (const auto& [path, key] : m.registry) {
    out << "key\t" << path << "\n";
    for (const auto& [name, value] : key.values) {
      out << "value\t" << name << "\t" << value.type << "\t";
      for (const std::uint8_t b : value.data) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        out << hex;
      }
      out << "\n";
    }
  }
  return out.str();
}

std::uint32_t CacheLife(const Machine& m, const char* name) {
  const auto key = m.registry.find("Software\\Talvex\\Orvanta\\Tlxscan");
  if (key == m.registry.end()) return kDefaultCacheLife;
  const auto value = key->second.values.find(name);
  if (value == key->second.values.end() || value->second.type != win::kRegDword ||
      value->second.data.size() < 4) {
    return kDefaultCacheLife;
  }
  const Bytes& d = value->second.data;
  return d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<std::uint32_t>(d[3]) << 24);
}

// What each device received, summed over the simulator's log.
using Counts = std::map<std::string, std::array<std::uint32_t, TLX_DOUBLE_COUNTS>>;

using AspiCounts = std::array<std::uint32_t, TLX_ASPI_COUNTS>;

void AddAspiCounts(const std::vector<tlx::sim::Request>& log, AspiCounts& counts) {
  for (const tlx::sim::Request& request : log) {
    if (request.api == "GetASPI32SupportInfo") ++counts[TLX_ASPI_COUNT_SUPPORT_INFO];
    if (request.api == "SendASPI32Command") {
      ++counts[request.code <= 6 ? TLX_ASPI_COUNT_COMMAND + request.code
                                 : TLX_ASPI_COUNT_OTHER_COMMAND];
    }
  }
}

void AddCounts(const std::vector<tlx::sim::Request>& log, const std::vector<DeviceName>& names,
               Counts& counts) {
  for (const tlx::sim::Request& request : log) {
    std::string target = Lower(request.target);
    if (target.rfind("\\\\.\\", 0) != 0) continue;
    target = target.substr(4);
    const auto device = std::find_if(names.begin(), names.end(),
                                     [&](const DeviceName& d) { return Lower(d.name) == target; });
    if (device == names.end()) continue;
    auto& c = counts[device->name];
    if (request.api == "CreateFileA") {
      ++c[TLX_DOUBLE_COUNT_CREATE];
    } else if (request.api == "CloseHandle") {
      ++c[TLX_DOUBLE_COUNT_CLOSE];
    } else if (request.api == "DeviceIoControl") {
      switch (request.code) {
        case win::kIoctlScsiGetInquiryData:
          ++c[TLX_DOUBLE_COUNT_INQUIRY_DATA];
          break;
        case win::kIoctlScsiGetCapabilities:
          ++c[TLX_DOUBLE_COUNT_CAPABILITIES];
          break;
        case win::kIoctlScsiPassThrough:
          ++c[TLX_DOUBLE_COUNT_PASS_THROUGH];
          break;
        case win::kIoctlScsiPassThroughDirect:
          ++c[TLX_DOUBLE_COUNT_PASS_THROUGH_DIRECT];
          break;
        case win::kIoctlDiskGetDriveGeometry:
          ++c[TLX_DOUBLE_COUNT_GEOMETRY];
          break;
        default:
          ++c[TLX_DOUBLE_COUNT_OTHER];
          break;
      }
    }
  }
}

// How the machine's ASPI manager completes execute requests, by the name the
// machine file gives it (its "aspi" "completion"); none for a name the double
// does not know.
std::optional<std::uint32_t> AspiCompletionOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto document = nlohmann::json::parse(text.str(), nullptr, false);
  std::string name = "posted";
  if (document.is_object() && document.contains("aspi") && document["aspi"].is_object() &&
      document["aspi"].contains("completion") && document["aspi"]["completion"].is_string()) {
    name = document["aspi"]["completion"].get<std::string>();
  }
  static const std::map<std::string, std::uint32_t> kModes = {
      {"immediate", TLX_ASPI_IMMEDIATE}, {"error", TLX_ASPI_ERROR},
      {"posted", TLX_ASPI_POSTED},       {"polled", TLX_ASPI_POLLED},
      {"never", TLX_ASPI_NEVER},         {"afterAbort", TLX_ASPI_AFTER_ABORT}};
  const auto mode = kModes.find(name);
  if (mode == kModes.end()) return std::nullopt;
  return mode->second;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string Walk(tlx::tool::LibraryClient& library) {
  std::ostringstream out;
  tlx::tool::WriteJson(tlx::tool::InventoryJson(tlx::tool::WalkTree(library)), out);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tlxscan_e2e_expect MACHINE.json OUTDIR\n";
    return 64;
  }
  const std::string dir = argv[2];
  tlx::sim::MachineFileResult loaded = tlx::sim::LoadMachineFile(argv[1]);
  if (!loaded) {
    std::cerr << loaded.error.ToString() << "\n";
    return 65;
  }
  Machine machine = std::move(*loaded.machine);
  // The doubles serve fixed replies: requests that fail by their sequence
  // number or address are not modelled, nor a manager without an entry point.
  const bool win9x = machine.platformId == win::kVerPlatformWin32Windows;
  if (!machine.faults.empty()) {
    std::cerr << argv[1] << ": the doubles serve no injected faults\n";
    return kNotServed;
  }
  if (machine.platformId != win::kVerPlatformWin32Nt && !win9x) {
    std::cerr << argv[1] << ": the doubles serve Windows NT and Windows 95/98/Me machines\n";
    return kNotServed;
  }
  if (win9x && (!machine.aspi.installed || !machine.aspi.hasGetSupportInfo ||
                !machine.aspi.hasSendCommand)) {
    std::cerr << argv[1] << ": the ASPI manager double always has both entry points\n";
    return kNotServed;
  }
  const std::optional<std::uint32_t> completion = AspiCompletionOf(argv[1]);
  if (win9x && !completion) {
    std::cerr << argv[1] << ": the ASPI manager double does not know its completion\n";
    return kNotServed;
  }
  const bool timeline = !machine.timeline.empty();
  std::int64_t lastChange = machine.clock;
  for (const auto& change : machine.timeline) lastChange = std::max(lastChange, change.at);
  const std::int64_t start = machine.clock;

  SimMachine sim(std::move(machine));
  const Machine first = sim.Snapshot();
  const std::uint32_t statusLife = CacheLife(first, "MaxSecondsToCacheScsiStatus");
  const std::uint32_t sizeLife = CacheLife(first, "MaxSecondsToCacheScsiSize");
  const bool secondWalk = timeline && statusLife + 1 <= kLongestWait;

  // The machine after every timed change: a copy run forward. The second walk
  // sees it once the status cache has expired, as the test under Wine does
  // after loading the second table and waiting.
  std::optional<Machine> later;
  std::vector<DeviceName> names = DevicesOf(first);
  if (secondWalk) {
    SimMachine forward(first);
    forward.SetClock(lastChange);
    later = forward.Snapshot();
    for (const DeviceName& extra : DevicesOf(*later)) {
      if (std::none_of(names.begin(), names.end(),
                       [&](const DeviceName& d) { return d.name == extra.name; })) {
        names.push_back(extra);
      }
    }
  }

  bool ok = WriteBytes(dir + "/table0.bin", CompileTable(sim, names)) &&
            WriteFile(dir + "/registry.txt", RegistryText(first));
  if (win9x) ok = WriteBytes(dir + "/aspi0.bin", CompileAspiTable(first, *completion)) && ok;
  // The drive letters that exist: the test makes the prefix's the same.
  const std::uint32_t logicalDrives = sim.GetLogicalDrives();
  sim.ClearLog();

  std::ostringstream expect;
  Counts counts;
  AspiCounts aspiCounts{};
  std::uint32_t waits = 0, waitsTimedOut = 0;
  {
    tlx::sim::ScopedMachine installed(sim);
    std::string error;
    auto library = tlx::tool::OpenLibrary(&error);
    if (!library) {
      std::cerr << error << "\n";
      return 70;
    }
    // One walk: its records, the broadcasts posted during it, and what each
    // device (and the ASPI manager) received up to its end.
    auto phase = [&](int number) {
      const std::size_t before = sim.Posted().size();
      ok = WriteFile(dir + "/expect" + std::to_string(number) + ".json", Walk(*library)) && ok;
      expect << "broadcasts " << number;
      const auto posted = sim.Posted();
      for (std::size_t i = before; i < posted.size(); ++i) {
        expect << " " << posted[i].wParam << "," << posted[i].lParam;
      }
      expect << "\n";
      const auto log = sim.Log();
      AddCounts(log, names, counts);
      AddAspiCounts(log, aspiCounts);
      for (const tlx::sim::Request& request : log) {
        if (request.api != "WaitForSingleObject") continue;
        ++waits;
        if (!request.succeeded && request.error == win::kWaitTimeout) ++waitsTimedOut;
      }
      expect << "waits " << number << " " << waits << " " << waitsTimedOut << "\n";
      for (const auto& [name, c] : counts) {
        expect << "count " << number << " " << name;
        for (const std::uint32_t n : c) expect << " " << n;
        expect << "\n";
      }
      if (win9x) {
        expect << "aspi " << number;
        for (const std::uint32_t n : aspiCounts) expect << " " << n;
        expect << "\n";
      }
      sim.ClearLog();
    };
    phase(0);
    if (secondWalk) {
      sim.Edit([&](Machine& m) {
        const std::int64_t now = m.clock;
        m = *later;
        m.clock = now;
      });
      sim.SetClock(start + statusLife + 1);
      ok = WriteBytes(dir + "/table1.bin", CompileTable(sim, names)) && ok;
      if (win9x)
        ok = WriteBytes(dir + "/aspi1.bin", CompileAspiTable(sim.Snapshot(), *completion)) && ok;
      sim.ClearLog();
      phase(1);
    }
    library.reset();
  }
  // With caches shorter than a walk under Wine takes, a unit may be polled
  // again within a walk: the counts then only show which requests came.
  std::string text = std::string("family ") + (win9x ? "win9x" : "nt") + "\nwait " +
                     std::to_string(secondWalk ? statusLife + 1 : 0) + "\nexact " +
                     (std::min(statusLife, sizeLife) >= 10 ? "1" : "0") + "\n";
  if (win9x) {
    text += "drives " + std::to_string(logicalDrives) + "\n";
  } else {
    text += "volumes ";
    for (const auto& [letter, volume] : first.volumes) text += letter;
    text += "\n";
  }
  text += expect.str();
  ok = WriteFile(dir + "/expect.txt", text) && ok;
  if (!ok) {
    std::cerr << "tlxscan_e2e_expect: cannot write to " << dir << "\n";
    return 73;
  }
  return 0;
}
