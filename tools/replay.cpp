#include "replay.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "exit_status.h"
#include "json_report.h"
#include "machine_source.h"
#include "names.h"
#include "query_command.h"
#include "replay_script.h"
#include "text_escape.h"
#include "text_report.h"
#include "tree_walk.h"

namespace tlx::tool {
namespace {

std::string Indented(const std::string& text, const std::string& pad) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t newline = text.find('\n', at);
    const std::size_t end = newline == std::string::npos ? text.size() : newline;
    out += (end > at ? pad : std::string()) + text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return out;
}

std::string HexBytes(const sim::Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// The folder part of a path, with its final separator; empty for none.
std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsAbsolute(const std::string& path) {
  return !path.empty() &&
         (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

class Replayer {
 public:
  Replayer(const ReplayOptions& options, const Style& style, std::ostream& out, std::ostream& err)
      : options_(options), style_(style), out_(out), err_(err) {}

  int Run() {
    std::string text;
    if (!ReadScript(&text)) return Finish();
    Script script;
    ScriptError problem;
    if (!ParseScript(text, options_.scriptPath, &script, &problem)) {
      return Fail(kExitDataError, problem.ToString() + " (see docs/replay-format.md)", problem.path,
                  problem.line, problem.column);
    }
    SessionOptions sessionOptions;
    if (options_.machinePath) {
      sessionOptions.machinePath = options_.machinePath;
    } else if (script.machinePath) {
      sessionOptions.machinePath = IsAbsolute(*script.machinePath)
                                       ? *script.machinePath
                                       : Folder(options_.scriptPath) + *script.machinePath;
    }
    SessionError sessionError;
    session_ = OpenHostSession(sessionOptions, &sessionError);
    if (!session_) {
      return Fail(sessionError.exitStatus, sessionError.message, sessionError.path,
                  sessionError.line, sessionError.column);
    }
    machine_ = session_->Machine();
    if (!options_.json) {
      out_ << "replaying " << WithoutControls(options_.scriptPath) << " on "
           << WithoutControls(machine_.path ? *machine_.path : machine_.source) << ", clock "
           << session_->Sim().Clock() << "\n";
    }
    session_->Sim().ClearLog();
    for (const Step& step : script.steps) {
      if (!RunStep(script, step)) return Finish();
    }
    return Finish();
  }

 private:
  bool ReadScript(std::string* text) {
    std::ifstream in(options_.scriptPath, std::ios::binary);
    if (!in) {
      Fail(kExitNoInput, options_.scriptPath + ": cannot open the scenario file",
           options_.scriptPath);
      return false;
    }
    // One byte more than the limit tells an oversized file from one at the limit.
    std::vector<char> buffer(kMaxScriptSize + 1);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.bad()) {
      Fail(kExitNoInput, options_.scriptPath + ": cannot read the scenario file",
           options_.scriptPath);
      return false;
    }
    text->assign(buffer.data(), static_cast<std::size_t>(in.gcount()));
    return true;
  }

  int Fail(int status, const std::string& message, const std::optional<std::string>& path,
           std::optional<int> line = std::nullopt, std::optional<int> column = std::nullopt) {
    exitStatus_ = status;
    err_ << "tlxscan replay: " << WithoutControls(message) << "\n";
    error_ = ErrorJson(message, path, line, column);
    return status;
  }

  int Finish() {
    if (options_.json) {
      Json document = Envelope("replay", exitStatus_,
                               session_ ? std::optional<MachineInfo>(machine_) : std::nullopt);
      document["script"] = options_.scriptPath;
      document["steps"] = steps_;
      document["error"] = error_;
      WriteJson(document, out_);
    }
    return exitStatus_;
  }

  // Runs a change on the machine; false when it names a unit, drive or port
  // the machine does not have.
  bool Change(const Step& step, std::string* problem) {
    bool found = true;
    session_->Sim().Edit([&](sim::Machine& machine) { found = Apply(step, machine, problem); });
    return found;
  }

  static sim::Unit* FindUnit(sim::Machine& machine, const UnitAddress& address) {
    if (!address.aspi) {
      return machine.FindUnit(address.port, address.pathId, address.targetId, address.lun);
    }
    if (address.port >= machine.aspi.adapters.size()) return nullptr;
    auto& targets = machine.aspi.adapters[address.port].targets;
    const auto it = targets.find({address.targetId, address.lun});
    return it == targets.end() ? nullptr : &it->second.unit;
  }

  static bool RemoveUnit(sim::Machine& machine, const UnitAddress& address) {
    if (address.aspi) {
      if (address.port >= machine.aspi.adapters.size()) return false;
      return machine.aspi.adapters[address.port].targets.erase({address.targetId, address.lun}) > 0;
    }
    const auto port = machine.ports.find(address.port);
    if (port == machine.ports.end()) return false;
    auto& units = port->second.units;
    const auto it = std::find_if(units.begin(), units.end(), [&](const sim::Unit& unit) {
      return unit.pathId == address.pathId && unit.targetId == address.targetId &&
             unit.lun == address.lun;
    });
    if (it == units.end()) return false;
    units.erase(it);
    return true;
  }

  static bool Apply(const Step& step, sim::Machine& machine, std::string* problem) {
    const auto noUnit = [&] {
      *problem = "the machine has no unit at " + step.unit.word.text;
      return false;
    };
    switch (step.kind) {
      case StepKind::kLogPage:
      case StepKind::kLogPageBytes:
      case StepKind::kReadCapacity:
      case StepKind::kCheckCondition: {
        sim::Unit* unit = FindUnit(machine, step.unit);
        if (!unit) return noUnit();
        if (step.kind == StepKind::kLogPage) {
          unit->logPage2F = step.none ? std::nullopt
                                      : std::optional<sim::Bytes>(sim::MakeLogPage2F(
                                            static_cast<std::uint8_t>(step.values[0]),
                                            static_cast<std::uint8_t>(step.values[1])));
        } else if (step.kind == StepKind::kLogPageBytes) {
          unit->logPage2F = step.bytes;
        } else if (step.kind == StepKind::kReadCapacity) {
          unit->readCapacity = step.none ? std::nullopt
                                         : std::optional<sim::Bytes>(sim::MakeReadCapacity(
                                               step.values[0], step.values[1]));
        } else if (step.flag) {
          unit->checkConditionOpcodes.insert(static_cast<std::uint8_t>(step.number));
        } else {
          unit->checkConditionOpcodes.erase(static_cast<std::uint8_t>(step.number));
        }
        return true;
      }
      case StepKind::kRemoveUnit:
        return RemoveUnit(machine, step.unit) || noUnit();
      case StepKind::kDriveGeometry:
      case StepKind::kDriveOpens: {
        const auto drive = machine.drives.find(static_cast<int>(step.number));
        if (drive == machine.drives.end()) {
          *problem = "the machine has no physical drive " + std::to_string(step.number);
          return false;
        }
        if (step.kind == StepKind::kDriveOpens) {
          drive->second.opens = step.flag;
        } else if (step.none) {
          drive->second.geometry.reset();
        } else {
          sim::Geometry geometry;
          geometry.cylinders = step.values[0];
          geometry.tracksPerCylinder = step.values[1];
          geometry.sectorsPerTrack = step.values[2];
          geometry.bytesPerSector = step.values[3];
          drive->second.geometry = geometry;
        }
        drive->second.rawGeometry.reset();
        return true;
      }
      case StepKind::kPortOpens: {
        const auto port = machine.ports.find(static_cast<int>(step.number));
        if (port == machine.ports.end()) {
          *problem = "the machine has no SCSI port " + std::to_string(step.number);
          return false;
        }
        port->second.opens = step.flag;
        return true;
      }
      case StepKind::kVolume:
        if (step.none) {
          machine.volumes.erase(step.letter);
        } else {
          machine.volumes[step.letter] = sim::Volume{static_cast<int>(step.number), true};
        }
        return true;
      case StepKind::kRegistryDword:
        machine.SetDword(step.keyPath, step.valueName, step.values[0]);
        return true;
      default:
        return true;
    }
  }

  bool RunStep(const Script& script, const Step& step) {
    sim::SimMachine& sim = session_->Sim();
    std::vector<std::string> timelineBefore = Timeline();
    std::ostringstream text;
    Json json;
    json["line"] = step.line;
    json["text"] = step.text;
    json["clock"] = nullptr;
    json["query"] = nullptr;
    json["controllers"] = nullptr;
    switch (step.kind) {
      case StepKind::kClock:
      case StepKind::kAdvance: {
        if (step.kind == StepKind::kClock) {
          sim.SetClock(step.number);
        } else {
          sim.AdvanceClock(step.number);
        }
        text << "  clock " << sim.Clock() << "\n";
        json["clock"] = sim.Clock();
        break;
      }
      case StepKind::kQuery: {
        const Record record = RunQuery(session_->Library(), step.query);
        std::ostringstream query;
        WriteQueryText(step.query, record, style_, query, true);
        text << Indented(query.str(), "  ");
        json["query"] = QueryJson(step.query, record);
        break;
      }
      case StepKind::kCleanUp:
        session_->Library().CleanUp();
        text << "  CleanUpScsi()\n";
        break;
      case StepKind::kList: {
        const Inventory inventory = WalkTree(session_->Library());
        std::ostringstream list;
        WriteTextReport(inventory, style_, list);
        text << Indented(list.str(), "  ");
        json["controllers"] = InventoryJson(inventory);
        break;
      }
      default: {
        std::string problem;
        if (!Change(step, &problem)) {
          Fail(kExitDataError,
               script.path + ":" + std::to_string(step.line) + ":" +
                   std::to_string(step.unit.word.column) + ": " + problem,
               script.path, step.line, step.unit.word.column);
          return false;
        }
        break;
      }
    }
    json["timed_changes"] = TimedChanges(timelineBefore, text);
    json["broadcasts"] = Broadcasts(text);
    json["requests"] = options_.requests ? Requests(text) : Json(nullptr);
    sim.ClearLog();
    if (options_.json) {
      steps_.push_back(json);
    } else {
      out_ << style_.Bold("line " + std::to_string(step.line) + ": " + WithoutControls(step.text))
           << "\n"
           << text.str();
    }
    return true;
  }

  std::vector<std::string> Timeline() const {
    std::vector<std::string> entries;
    for (const sim::TimedChange& change : session_->Sim().Snapshot().timeline) {
      entries.push_back(std::to_string(change.at) + " " + change.description);
    }
    return entries;
  }

  // The machine's timed changes that the step brought due.
  Json TimedChanges(std::vector<std::string> before, std::ostream& text) const {
    std::vector<std::string> after = Timeline();
    Json json = Json::array();
    for (const std::string& entry : before) {
      const auto left = std::find(after.begin(), after.end(), entry);
      if (left != after.end()) {
        after.erase(left);
        continue;
      }
      const std::string description = entry.substr(entry.find(' ') + 1);
      text << "  timed change at " << entry.substr(0, entry.find(' ')) << ": "
           << WithoutControls(description) << "\n";
      json.push_back(description);
    }
    return json;
  }

  Json Broadcasts(std::ostream& text) {
    Json json = Json::array();
    for (const Broadcast& b : session_->TakeBroadcasts()) {
      text << "  " << style_.Alert("broadcast") << " " << b.name << ": window "
           << Hex(static_cast<std::uint32_t>(b.window)) << ", message " << Hex(b.message)
           << ", wParam " << b.wParam << ", lParam " << b.lParam << "\n";
      json.push_back({{"name", b.name},
                      {"window", b.window},
                      {"message", b.message},
                      {"wparam", b.wParam},
                      {"lparam", b.lParam}});
    }
    return json;
  }

  Json Requests(std::ostream& text) {
    sim::SimMachine& sim = session_->Sim();
    Json json = Json::array();
    for (const sim::Request& r : sim.Log()) {
      text << "  request " << r.sequence << " " << r.api;
      if (!r.target.empty()) text << " " << Printable(r.target);
      if (r.code) text << " code " << Hex(r.code);
      if (!r.cdb.empty()) text << " cdb " << HexBytes(r.cdb);
      text << (r.succeeded ? " ok" : " failed, error " + std::to_string(r.error)) << "\n";
      json.push_back({{"sequence", r.sequence},
                      {"api", r.api},
                      {"target", TextJson(r.target)},
                      {"code", r.code},
                      {"cdb", r.cdb},
                      {"succeeded", r.succeeded},
                      {"error", r.succeeded ? Json(nullptr) : Json(r.error)}});
    }
    return json;
  }

  const ReplayOptions& options_;
  const Style& style_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<HostSession> session_;
  MachineInfo machine_;
  int exitStatus_ = kExitOk;
  Json steps_ = Json::array();
  Json error_ = nullptr;
};

}  // namespace

int RunReplay(const ReplayOptions& options, const Style& style, std::ostream& out,
              std::ostream& err) {
  return Replayer(options, style, out, err).Run();
}

}  // namespace tlx::tool
