#include "replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "command.h"
#include "events.h"
#include "exit_status.h"
#include "json_report.h"
#include "machine_edit.h"
#include "machine_source.h"
#include "query_command.h"
#include "replay_script.h"
#include "text_escape.h"
#include "tree_walk.h"

namespace tlx::tool {
namespace {

// The folder part of a path, with its final separator; empty for none.
std::string Folder(const std::string& path) {
  // Accepts both separators: "cases/a.txt" gives "cases/", which can be put straight in front of a
  // relative name.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsAbsolute(const std::string& path) {
  // A colon in second place counts as a drive prefix, so "C:m.json" is left alone just like
  // "/m.json". An empty path is not absolute.
  return !path.empty() &&
         (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

class Replayer {
 public:
  Replayer(const ReplayOptions& options, const Style& style, std::ostream& out, std::ostream& err)
      : options_(options),
        out_(out),
        err_(err),
        text_(style, out),
        json_(out),
        sink_(options.json ? static_cast<EventSink*>(&json_) : &text_) {}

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
    sessionOptions.recording = options_.recording;
    // A machine given in the options wins over the script's and is passed on unchanged. The
    // script's own relative path is taken from the script's folder: "m.json" in "cases/a.txt"
    // becomes "cases/m.json". With neither, machinePath stays unset.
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
    // In JSON mode this line is left out, so that the output stream carries the document alone.
    if (!options_.json) {
      out_ << "replaying " << WithoutControls(options_.scriptPath) << " on "
           << WithoutControls(machine_.path ? *machine_.path : machine_.source) << ", clock "
           << session_->Sim().Clock() << "\n";
    }
    // Drops requests logged while the session was opened, which would otherwise be listed under
    // the first step.
    session_->Sim().ClearLog();
    session_->Sim().TakeAppliedChanges();  // those due at load were applied before the first step
    for (const Step& step : script.steps) {
      // A false result means Fail has already stored the status, so the remaining steps are
      // skipped and Finish reports the steps done so far.
      if (!RunStep(script, step)) return Finish();
    }
    return Finish();
  }

 private:
  bool ReadScript(std::string* text) {
    const std::string& path = options_.scriptPath;
    // unique_ptr does not call its deleter on null, so a failed open never reaches fclose. Binary
    // mode keeps the bytes as they are in the file.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
      Fail(kExitNoInput, path + ": cannot open the scenario file: " + std::strerror(errno), path);
      return false;
    }
    // One byte more than the limit tells an oversized file from one at the limit.
    std::vector<char> buffer(kMaxScriptSize + 1);
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
    // A short count is normal at the end of the file, so only ferror shows a failed read. An empty
    // file succeeds with empty text.
    if (std::ferror(file.get())) {
      Fail(kExitNoInput, path + ": cannot read the scenario file: " + std::strerror(errno), path);
      return false;
    }
    text->assign(buffer.data(), count);
    return true;
  }

  // Control characters are removed for the error stream only; the JSON error gets the message as
  // it was built. The status is returned so that a caller can pass it straight on.
  int Fail(int status, const std::string& message, const std::optional<std::string>& path,
           std::optional<int> line = std::nullopt, std::optional<int> column = std::nullopt) {
    exitStatus_ = status;
    err_ << "tlxscan replay: " << WithoutControls(message) << "\n";
    error_ = ErrorJson(message, path, line, column);
    return status;
  }

  int Finish() {
    if (options_.json) {
      // Without an open session the envelope gets no machine, since machine_ would still hold its
      // default values.
      Json document = Envelope("replay", exitStatus_,
                               session_ ? std::optional<MachineInfo>(machine_) : std::nullopt);
      document["script"] = options_.scriptPath;
      document["steps"] = json_.Steps();
      document["error"] = error_;
      WriteJson(document, out_);
    }
    return exitStatus_;
  }

  Event Do(const ClockStep& step) {
    sim::SimMachine& sim = session_->Sim();
    if (step.advance) {
      sim.AdvanceClock(step.seconds);
    } else {
      sim.SetClock(step.seconds);
    }
    // Reports the clock as read back from the machine, not the number in the step.
    return ClockSet{sim.Clock()};
  }

  Event Do(const QueryStep& step) {
    // A call that returns an error status is still a result, kept in the record; it does not stop
    // the replay.
    return QueryMade{step.request, RunQuery(session_->Library(), step.request)};
  }

  Event Do(const CleanUpStep&) {
    session_->Library().CleanUp();
    return CleanedUp{};
  }

  Event Do(const ListStep&) { return TreeListed{WalkTree(session_->Library())}; }

  // A change the machine cannot take (it names hardware the machine lacks)
  // stops the replay.
  bool Change(const Script& script, const Step& step, const ChangeStep& change) {
    std::optional<std::string> problem;
    // The lambda stores its answer in a local variable, which is read right after Edit returns.
    session_->Sim().Edit(
        [&](sim::Machine& machine) { problem = sim::ApplyEdit(change.edit, machine); });
    if (!problem) return true;
    Fail(kExitDataError,
         script.path + ":" + std::to_string(step.line) + ":" + std::to_string(change.column) +
             ": the machine has " + *problem,
         script.path, step.line, change.column);
    return false;
  }

  // Runs a step, then writes what it did: the step, its own event, the timed
  // changes it brought due, the broadcasts and (--requests) the requests.
  bool RunStep(const Script& script, const Step& step) {
    // Stays empty for a change step, which has no event of its own but is still reported by
    // StepRan.
    std::optional<Event> done;
    if (const auto* change = std::get_if<ChangeStep>(&step.action)) {
      if (!Change(script, step, *change)) return false;
    } else {
      std::visit(
          [&](const auto& action) {
            // The visitor is compiled for every alternative, and ChangeStep has no Do overload, so
            // its branch has to be discarded at compile time.
            if constexpr (!std::is_same_v<std::decay_t<decltype(action)>, ChangeStep>) {
              done = Do(action);
            }
          },
          step.action);
    }
    sim::SimMachine& sim = session_->Sim();
    // Written only after the action has run, so a change that fails leaves no StepRan event.
    sink_->Write(StepRan{step.line, step.text});
    if (done) sink_->Write(*done);
    for (const sim::AppliedChange& change : sim.TakeAppliedChanges()) {
      sink_->Write(TimedChangeDue{change.at, change.description});
    }
    for (const Broadcast& broadcast : session_->TakeBroadcasts()) {
      sink_->Write(BroadcastSeen{broadcast});
    }
    if (options_.requests) {
      RequestsServed served;
      for (const sim::Request& r : sim.Log()) {
        served.requests.push_back(
            {r.sequence, r.api, r.target, r.code, r.cdb, r.succeeded, r.error});
      }
      sink_->Write(served);
    }
    // Cleared even when requests are not shown, so that the log does not grow over the whole
    // replay.
    sim.ClearLog();
    return true;
  }

  const ReplayOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<HostSession> session_;
  MachineInfo machine_;
  int exitStatus_ = kExitOk;
  TextSink text_;
  JsonSink json_;
  // Points at text_ or json_ inside this same object, so moving a Replayer would leave it pointing
  // into the old one.
  EventSink* sink_;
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
    // CLI11 stores the parsed values in script_ and requests_ through references, so this object
    // must stay in place until parsing is over.
    app_->add_option("script", script_, "The scenario file")->type_name("SCRIPT")->required();
    app_->add_flag("--requests", requests_,
                   "Also print every request the simulated machine served");
  }

  bool Chosen() const override { return app_->parsed(); }

  int Run(CommandContext& context) override {
    // Values go by position and must match the member order of ReplayOptions. The recording
    // pointer is null unless a trace file was asked for.
    const ReplayOptions options{script_, context.machine, context.json, requests_,
                                context.traceFile ? &context.recorded : nullptr};
    return RunReplay(options, context.style, context.out, context.err);
  }

 private:
  CLI::App* app_;
  std::string script_;
  bool requests_ = false;
};

}  // namespace

std::unique_ptr<Command> AddReplayCommand(CLI::App& app, CommandContext& context) {
  // Built on the heap, so the members bound to the parser keep their addresses when the returned
  // pointer is moved.
  return std::make_unique<ReplayCommand>(app, context);
}

}  // namespace tlx::tool
