// The change steps of scenarios: each one applied to a known machine changes
// exactly what it says, and one that names hardware the machine lacks stops
// the replay at the word that names it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <variant>

#include "machine_edit.h"
#include "machine_file.h"
#include "replay_script.h"
#include "tool_harness.h"

namespace tlx::tool::test {
namespace {

using ::testing::HasSubstr;

// Port 0 with a disk at target 0 and a tape at target 4; physical drive 0 is
// the disk, its geometry given only as a raw DISK_GEOMETRY reply (256
// cylinders, 255 heads, 63 sectors of 512 bytes: 2008 MiB); C: lies on it;
// ASPI adapter 0 answers for target 1.
constexpr const char* kMachine = R"({
  "ports": [{"number": 0, "driver": "aic78xx", "ioAddress": "0xD800", "units": [
    {"targetId": 0, "type": "disk", "vendor": "ZELDRIX", "product": "ZX-18LVD",
     "failurePrediction": true, "readCapacity": {"lastBlock": 4112639}},
    {"targetId": 4, "type": "tape", "vendor": "VORKELL", "product": "VTX-40 DAT"}]}],
  "drives": [{"number": 0, "port": 0, "targetId": 0,
              "rawGeometry": "00 01 00 00 00 00 00 00 0C 00 00 00 FF 00 00 00 3F 00 00 00 00 02 00 00"}],
  "volumes": {"C": 0},
  "aspi": {"adapters": [{"targets": [{"targetId": 1, "type": "disk"}]}]}
})";

// Each call parses the text afresh, so a case can hold a changed copy and an expected copy that
// share nothing. When the text does not load, the test is marked failed and an empty machine is
// returned, so that the absent one is never dereferenced.
sim::Machine KnownMachine() {
  auto loaded = sim::LoadMachineText(kMachine, "known.json");
  EXPECT_TRUE(loaded) << loaded.error.ToString();
  return loaded ? *loaded.machine : sim::Machine{};
}

// An absent reply prints as "absent" and an empty one as an empty string, so Dump tells them
// apart. The space after each byte keeps 01 23 ("1 23 ") distinct from 12 03 ("12 3 "), since
// bytes are not padded to two digits. Without int{byte} the stream would write characters instead
// of numbers.
std::string Hex(const std::optional<sim::Bytes>& bytes) {
  if (!bytes) return "absent";
  std::ostringstream text;
  for (const std::uint8_t byte : *bytes) text << std::hex << int{byte} << ' ';
  return text.str();
}

// Serves port units and ASPI targets alike: the caller has already written the address, and this
// ends the line. Hex formats in a stream of its own, so `out` stays decimal and opcode 0x4D prints
// as 77.
void DumpUnit(std::ostringstream& out, const sim::Unit& unit) {
  out << " inquiry " << Hex(unit.inquiry) << " serial " << Hex(unit.serialNumberPage) << " mode "
      << Hex(unit.modePage1C) << " log " << Hex(unit.logPage2F) << " capacity "
      << Hex(unit.readCapacity) << " failing";
  for (const std::uint8_t opcode : unit.checkConditionOpcodes) out << ' ' << int{opcode};
  out << '\n';
}

// Everything a change step can touch, one line per part, to compare machines.
std::string Dump(const sim::Machine& machine) {
  // The comparison of machines sees only what is written here. A member that a new change step can
  // set must be added, or a wrong change to it would pass unnoticed.
  std::ostringstream out;
  for (const auto& [number, port] : machine.ports) {
    out << "port " << number << " opens " << port.opens << " raw " << Hex(port.rawInquiryData)
        << " mask " << port.alignmentMask << '\n';
    for (const sim::Unit& unit : port.units) {
      out << "  unit " << int{unit.pathId} << ':' << int{unit.targetId} << ':' << int{unit.lun};
      DumpUnit(out, unit);
    }
  }
  for (const auto& [number, drive] : machine.drives) {
    out << "drive " << number << " opens " << drive.opens << " raw " << Hex(drive.rawGeometry);
    // A drive known only by its raw reply gets no geometry part. After `geometry 100 16 63 512`
    // the line reads "raw absent geometry 100 16 63 512", which shows both halves of the
    // replacement.
    if (drive.geometry) {
      out << " geometry " << drive.geometry->cylinders << ' ' << drive.geometry->tracksPerCylinder
          << ' ' << drive.geometry->sectorsPerTrack << ' ' << drive.geometry->bytesPerSector;
    }
    out << '\n';
  }
  for (const auto& [letter, volume] : machine.volumes) {
    out << "volume " << letter << " opens " << volume.opens << " drive "
        << (volume.drive ? std::to_string(*volume.drive) : "none") << '\n';
  }
  for (std::size_t a = 0; a < machine.aspi.adapters.size(); ++a) {
    // An adapter has no number of its own here: its position in the list is its number. The map
    // key is target, then LUN, so the machine's one ASPI unit prints as "aspi 0:1:0".
    for (const auto& [address, target] : machine.aspi.adapters[a].targets) {
      out << "aspi " << a << ':' << int{address.first} << ':' << int{address.second};
      DumpUnit(out, target.unit);
    }
  }
  for (const auto& [path, key] : machine.registry) {
    for (const auto& [name, value] : key.values) {
      out << "registry " << path << '\\' << name << ' ' << value.type << ' ' << Hex(value.data)
          << '\n';
    }
  }
  return out.str();
}

// The result refers into `script`, which is why the caller supplies it and must keep it alive
// while using the edit. On failure the reference goes to a static empty edit instead, so it is
// valid on every path and the caller's loop can go on to its next case.
const sim::MachineEdit& ParseChange(const std::string& line, Script& script) {
  ScriptError error;
  EXPECT_TRUE(ParseScript(line + "\n", "change.replay", &script, &error)) << error.ToString();
  EXPECT_EQ(script.steps.size(), 1u);
  static const sim::MachineEdit kNone = sim::RegistryEdit{};
  if (script.steps.size() != 1) return kNone;
  const auto* change = std::get_if<ChangeStep>(&script.steps[0].action);
  EXPECT_NE(change, nullptr) << "not a change step";
  return change ? change->edit : kNone;
}

// Covers path 0 and LUN 0 of port 0 only. The pointer is dereferenced unchecked, so `targetId`
// must be a target of kMachine that is still there: 0 or 4.
sim::Unit& PortUnit(sim::Machine& m, std::uint8_t targetId) {
  return *m.FindUnit(0, 0, targetId, 0);
}

// Each case applies its step to one fresh machine and makes the same change by hand on another,
// then compares the two dumps in full. A side effect on any dumped part therefore fails the case,
// not just a wrong value in the part that was named.
TEST(ReplayChangeTest, EveryChangeStepChangesWhatItSaysAndNothingElse) {
  struct Case {
    const char* step;
    std::function<void(sim::Machine&)> expected;
  };
  // An empty function means that the machine must stay as loaded. That is so for `check-condition
  // 0x4D off`, because the opcode was never in the set, and for `drive 0 opens yes`, because the
  // drive opens already: a step that has nothing to change is no error.
  const Case cases[] = {
      {"unit 0:0:0:0 log-page 0x5D 0x10",
       [](sim::Machine& m) { PortUnit(m, 0).logPage2F = sim::MakeLogPage2F(0x5D, 0x10); }},
      {"unit 0:0:0:0 log-page none", [](sim::Machine& m) { PortUnit(m, 0).logPage2F.reset(); }},
      {"unit 0:0:4:0 log-page-bytes 2F 00 00 04",
       [](sim::Machine& m) {
         PortUnit(m, 4).logPage2F = sim::Bytes{0x2F, 0, 0, 4};
       }},
      {"unit 0:0:0:0 read-capacity 99 4096",
       [](sim::Machine& m) { PortUnit(m, 0).readCapacity = sim::MakeReadCapacity(99, 4096); }},
      {"unit 0:0:0:0 read-capacity none",
       [](sim::Machine& m) { PortUnit(m, 0).readCapacity.reset(); }},
      {"unit 0:0:0:0 check-condition 0x4D on",
       [](sim::Machine& m) { PortUnit(m, 0).checkConditionOpcodes.insert(0x4D); }},
      {"unit 0:0:0:0 check-condition 0x4D off", [](sim::Machine&) {}},
      {"unit 0:0:4:0 remove",
       [](sim::Machine& m) { m.ports[0].units.erase(m.ports[0].units.begin() + 1); }},
      {"aspi-unit 0:1:0 log-page 0x5D 0",
       [](sim::Machine& m) {
         m.aspi.adapters[0].targets.at({1, 0}).unit.logPage2F = sim::MakeLogPage2F(0x5D, 0);
       }},
      {"aspi-unit 0:1:0 remove", [](sim::Machine& m) { m.aspi.adapters[0].targets.clear(); }},
      // A drive that opens keeps its raw geometry reply.
      {"drive 0 opens no", [](sim::Machine& m) { m.drives[0].opens = false; }},
      {"drive 0 opens yes", [](sim::Machine&) {}},
      // New geometry replaces the raw reply.
      {"drive 0 geometry 100 16 63 512",
       [](sim::Machine& m) {
         m.drives[0].rawGeometry.reset();
         // The step gives 100 cylinders, 16 heads, 63 sectors and 512 bytes. The 12 is not among
         // its numbers; it stands where DISK_GEOMETRY has its media type.
         m.drives[0].geometry = sim::Geometry{100, 12, 16, 63, 512};
       }},
      {"drive 0 geometry none", [](sim::Machine& m) { m.drives[0].rawGeometry.reset(); }},
      {"port 0 opens no", [](sim::Machine& m) { m.ports[0].opens = false; }},
      {"volume D: drive 0",
       [](sim::Machine& m) {
         // Volumes are keyed by the capital letter without its colon. The step after this one
         // writes `c:` and must still remove 'C'.
         m.volumes['D'] = sim::Volume{0, true};
       }},
      {"volume c: none", [](sim::Machine& m) { m.volumes.erase('C'); }},
      {"registry-dword \"SYSTEM\\Key\" Seconds 0x10",
       [](sim::Machine& m) { m.SetDword("SYSTEM\\Key", "Seconds", 16); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Script script;
    const sim::MachineEdit& edit = ParseChange(c.step, script);
    sim::Machine changed = KnownMachine();
    // ApplyEdit returns an error only when it fails, so nullopt means that the change was made.
    EXPECT_EQ(sim::ApplyEdit(edit, changed), std::nullopt);
    sim::Machine expected = KnownMachine();
    c.expected(expected);
    EXPECT_EQ(Dump(changed), Dump(expected));
  }
}

// Columns count characters from 1, not words. In "unit 0:0:9:0" five characters precede the
// address, hence 6; the second space in "drive  7" moves the number from 7 to 8. For `volume D:
// drive 42` the column is that of 42, not of D:, since the letter may be new while the drive must
// exist.
TEST(ReplayChangeTest, ChangeToHardwareTheMachineLacksStopsAtTheWordNamingIt) {
  const std::string machine = WriteTempFile("known.json", kMachine);
  struct Case {
    const char* step;
    int column;
    const char* message;
  };
  const Case cases[] = {
      {"unit 0:0:9:0 log-page none", 6, "no unit at port 0 path 0 target 9 lun 0"},
      {"unit 3:0:0:0 remove", 6, "no unit at port 3 path 0 target 0 lun 0"},
      {"aspi-unit 2:1:0 remove", 11, "no ASPI adapter 2 target 1 lun 0"},
      {"drive 7 opens no", 7, "no physical drive 7"},
      {"drive  7 geometry none", 8, "no physical drive 7"},
      {"port 5 opens no", 6, "no SCSI port 5"},
      {"volume D: drive 42", 17, "no physical drive 42"},
  };
  // Gives each case a scenario file of its own, so the path expected in the message belongs to
  // that case alone.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string path =
        WriteTempFile("lacks" + std::to_string(index++) + ".replay",
                      std::string("query controller 0\n") + c.step + "\nquery controller 0\n");
    const ToolRun run = RunTlxscan({"replay", "--json", "--machine", machine, path});
    EXPECT_EQ(run.status, 65);
    EXPECT_THAT(run.err, HasSubstr(path + ":2:" + std::to_string(c.column) + ": the machine has " +
                                   c.message));
    const Json document = Json::parse(run.out);
    // Whether the hardware exists is found out only when the step is reached. The first query is
    // therefore in the output, the query after the bad change is not, and the JSON is still a
    // whole document with the error beside the steps.
    EXPECT_EQ(document["steps"].size(), 1u) << "the steps before the error ran";
    EXPECT_EQ(document["error"]["line"], 2);
    EXPECT_EQ(document["error"]["column"], c.column);
  }
}

// A drive that is made to open again still answers with its raw geometry, so
// its disk keeps its size.
TEST(ReplayChangeTest, DriveThatOpensAgainKeepsItsSize) {
  const std::string machine = WriteTempFile("known.json", kMachine);
  const std::string path = WriteTempFile("reopen.replay",
                                         "drive 0 opens yes\n"
                                         "cleanup\n"
                                         "query disk 0 0 0 0 --selector 2 --field DiskSize\n");
  const ToolRun run = RunTlxscan({"replay", "--json", "--machine", machine, path});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json document = Json::parse(run.out);
  // Index 2 is the query, as the change and the cleanup count as steps too. 256 x 255 x 63 sectors
  // are 4112640, and at 2048 sectors to a MiB that is 2008.125, reported as 2008.
  EXPECT_EQ(document["steps"][2]["query"]["field"]["value"], 2008);
}

}  // namespace
}  // namespace tlx::tool::test
