#include "replay.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <type_traits>
#include <variant>
#include <vector>

#include "command.h"
#include "exit_status.h"
#include "json_report.h"
#include "machine_edit.h"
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
    session_->Sim().TakeAppliedChanges();  // those due at load were applied before the first step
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

  // What a step did: its text lines and its JSON members.
  struct StepOutput {
    std::ostringstream text;
    Json json;
  };

  void Do(const ClockStep& step, StepOutput& output) {
    sim::SimMachine& sim = session_->Sim();
    if (step.advance) {
      sim.AdvanceClock(step.seconds);
    } else {
      sim.SetClock(step.seconds);
    }
    output.text << "  clock " << sim.Clock() << "\n";
    output.json["clock"] = sim.Clock();
  }

  void Do(const QueryStep& step, StepOutput& output) {
    const Record record = RunQuery(session_->Library(), step.request);
    std::ostringstream query;
    WriteQueryText(step.request, record, style_, query, true);
    output.text << Indented(query.str(), "  ");
    output.json["query"] = QueryJson(step.request, record);
  }

  void Do(const CleanUpStep&, StepOutput& output) {
    session_->Library().CleanUp();
    output.text << "  CleanUpScsi()\n";
  }

  void Do(const ListStep&, StepOutput& output) {
    const Inventory inventory = WalkTree(session_->Library());
    std::ostringstream list;
    WriteTextReport(inventory, style_, list);
    output.text << Indented(list.str(), "  ");
    output.json["controllers"] = InventoryJson(inventory);
  }

  // A change the machine cannot take (it names hardware the machine lacks)
  // stops the replay.
  bool Change(const Script& script, const Step& step, const ChangeStep& change) {
    std::optional<std::string> problem;
    session_->Sim().Edit(
        [&](sim::Machine& machine) { problem = sim::ApplyEdit(change.edit, machine); });
    if (!problem) return true;
    Fail(kExitDataError,
         script.path + ":" + std::to_string(step.line) + ":" + std::to_string(change.column) +
             ": the machine has " + *problem,
         script.path, step.line, change.column);
    return false;
  }

  bool RunStep(const Script& script, const Step& step) {
    StepOutput output;
    output.json["line"] = step.line;
    output.json["text"] = step.text;
    output.json["clock"] = nullptr;
    output.json["query"] = nullptr;
    output.json["controllers"] = nullptr;
    if (const auto* change = std::get_if<ChangeStep>(&step.action)) {
      if (!Change(script, step, *change)) return false;
    } else {
      std::visit(
          [&](const auto& action) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(action)>, ChangeStep>) {
              Do(action, output);
            }
          },
          step.action);
    }
    output.json["timed_changes"] = TimedChanges(output.text);
    output.json["broadcasts"] = Broadcasts(output.text);
    output.json["requests"] = options_.requests ? Requests(output.text) : Json(nullptr);
    session_->Sim().ClearLog();
    if (options_.json) {
      steps_.push_back(output.json);
    } else {
      out_ << style_.Bold("line " + std::to_string(step.line) + ": " + WithoutControls(step.text))
           << "\n"
           << output.text.str();
    }
    return true;
  }

  // The machine's timed changes that the step brought due.
  Json TimedChanges(std::ostream& text) const {
    Json json = Json::array();
    for (const sim::AppliedChange& change : session_->Sim().TakeAppliedChanges()) {
      text << "  timed change at " << change.at << ": " << WithoutControls(change.description)
           << "\n";
      json.push_back(change.description);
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

namespace {

class ReplayCommand final : public Command {
 public:
  ReplayCommand(CLI::App& app, CommandContext& context)
      : app_(AddSubcommand(app, context, "replay",
                           "Run a scenario file on a simulated machine (docs/replay-format.md)")) {
    app_->add_option("script", script_, "The scenario file")->type_name("SCRIPT")->required();
    app_->add_flag("--requests", requests_,
                   "Also print every request the simulated machine served");
  }

  bool Chosen() const override { return app_->parsed(); }

  int Run(CommandContext& context) override {
    const ReplayOptions options{script_, context.machine, context.json, requests_};
    return RunReplay(options, context.style, context.out, context.err);
  }

 private:
  CLI::App* app_;
  std::string script_;
  bool requests_ = false;
};

}  // namespace

std::unique_ptr<Command> AddReplayCommand(CLI::App& app, CommandContext& context) {
  return std::make_unique<ReplayCommand>(app, context);
}

}  // namespace tlx::tool
