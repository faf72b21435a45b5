// The command line: parsing with CLI11 and the dispatch to the commands.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <sstream>
#include <thread>

#include "brief_report.h"
#include "exit_status.h"
#include "json_report.h"
#include "names.h"
#include "numbers.h"
#include "query_command.h"
#include "session.h"
#include "terminal.h"
#include "text_escape.h"
#include "text_report.h"
#include "tool.h"
#include "tree_walk.h"
#include "watch.h"
#if !defined(_WIN32)
#include "replay.h"
#endif

#ifndef TLXSCAN_TOOL_VERSION
#define TLXSCAN_TOOL_VERSION "0.0.0"
#endif

namespace tlx::tool {
namespace {

std::atomic<bool> stopRequested{false};

constexpr const char* kFooter =
    "Exit status: 0 success; 64 usage error; 65 invalid machine or scenario file;\n"
    "66 input file missing or unreadable; 69 tlxscan.dll cannot be loaded;\n"
    "70 internal error; 74 output cannot be written. See docs/tool.md.";

struct Options {
  bool json = false;
  std::optional<std::string> machine;
  QueryWords query;
  std::string interval = "2";
  std::optional<std::string> count, duration;
  std::string script;
  bool requests = false;
  bool brief = false;
};

class Runner {
 public:
  Runner(std::ostream& out, std::ostream& err, const Environment& environment)
      : out_(out), err_(err), environment_(environment), style_(environment.colour) {}

  int Run(const std::vector<std::string>& args) {
    CLI::App app{
        "tlxscan: the mass-storage hardware of this machine, as the tlxscan library "
        "reports it.",
        "tlxscan"};
    app.set_version_flag("--version", std::string("tlxscan ") + TLXSCAN_TOOL_VERSION);
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
      const std::string command =
          failed->get_parent() ? "tlxscan " + failed->get_name() : std::string("tlxscan");
      return "tlxscan: " + std::string(e.what()) + "\nRun '" + command +
             " --help' for more information.\n";
    });
    AddCommonOptions(app);
    app.footer(std::string("Without a command, tlxscan lists the tree.\n") + kFooter);

    CLI::App* list = AddCommand(app, "list", "List the whole tree (the default command)");
    list->add_flag("--brief", options_.brief,
                   "One line per logical unit: address (port:path:target:lun), type, vendor, "
                   "product, revision, serial, size, drive letters, Condition, unit status");

    CLI::App* query = AddCommand(
        app, "query", "Make one exported call and show the record it wrote, byte by byte");
    query->add_option("layer", options_.query.layer, "controller, bus, device, lun or disk")
        ->type_name("LAYER")
        ->required();
    query
        ->add_option("key", options_.query.key,
                     "The key bytes: controller key [bus [target id [LUN]]]; 1, 2, 3, 4 and 4 "
                     "bytes for the five layers")
        ->type_name("KEY")
        ->required();
    query->add_option("--offset", options_.query.offset, "Record offset of the first field (0)")
        ->type_name("N");
    query
        ->add_option("--length", options_.query.length,
                     "Bytes wanted (default: to the end of the record)")
        ->type_name("N");
    query
        ->add_option("--selector", options_.query.selector,
                     "Call the Ex export with this selector (0 SCSI controllers, 1 IDE channels, "
                     "2 all); without it, the export without Ex")
        ->type_name("N");
    query
        ->add_option("--canary", options_.query.canary,
                     "The byte the record buffer is filled with first (0xA5)")
        ->type_name("BYTE");
    query
        ->add_option("--field", options_.query.field,
                     "Print only this field's value (LunProductId, DiskSize, ...), for scripts; "
                     "exit status 1 when the call did not write it")
        ->type_name("NAME");
    query->footer(std::string("Numbers are decimal, or hexadecimal after 0x. Examples:\n"
                              "  tlxscan query controller 0 --selector 2\n"
                              "  tlxscan query lun 0 0 2 0 --offset 1 --length 2\n"
                              "  tlxscan query disk 0 0 2 0 --selector 2 --field DiskSize\n") +
                  kFooter);

    CLI::App* watch = AddCommand(
        app, "watch", "Poll the Conditions and print each change as it happens, until interrupted");
    watch
        ->add_option("--interval", options_.interval,
                     "Seconds between polls (2; fractions allowed)")
        ->type_name("SECONDS");
    watch->add_option("--count", options_.count, "Stop after this many polls")->type_name("N");
    watch->add_option("--duration", options_.duration, "Stop after this many seconds")
        ->type_name("SECONDS");

#if !defined(_WIN32)
    CLI::App* replay = AddCommand(
        app, "replay", "Run a scenario file on a simulated machine (docs/replay-format.md)");
    replay->add_option("script", options_.script, "The scenario file")
        ->type_name("SCRIPT")
        ->required();
    replay->add_flag("--requests", options_.requests,
                     "Also print every request the simulated machine served");
#endif
    app.require_subcommand(0, 1);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError& e) {
      const int status = app.exit(e, out_, err_);
      return status == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
    }

    int status = kExitOk;
    if (query->parsed()) {
      status = Query();
    } else if (watch->parsed()) {
      status = Watch();
#if !defined(_WIN32)
    } else if (replay->parsed()) {
      ReplayOptions replayOptions{options_.script, options_.machine, options_.json,
                                  options_.requests};
      status = RunReplay(replayOptions, style_, out_, err_);
#endif
    } else {
      (void)list;
      status = List();
    }
    out_.flush();
    if (!out_) return kExitIoError;
    return status;
  }

 private:
  // --json, and on host builds --machine, for the tool and for every command.
  void AddCommonOptions(CLI::App& app) {
    app.add_flag("--json", options_.json, "Write a JSON document (docs/tool.md) instead of text");
#if !defined(_WIN32)
    app.add_option("--machine", options_.machine,
                   "Run on the simulated machine of this file (docs/machine-format.md); "
                   "default: the built-in demo machine")
        ->type_name("FILE");
#endif
  }

  CLI::App* AddCommand(CLI::App& app, const char* name, const char* description) {
    CLI::App* command = app.add_subcommand(name, description);
    AddCommonOptions(*command);
    command->footer(kFooter);
    return command;
  }

  int UsageError(const std::string& command, const std::string& message) {
    err_ << "tlxscan " << command << ": " << WithoutControls(message) << "\nRun 'tlxscan "
         << command << " --help' for more information.\n";
    return kExitUsage;
  }

  std::unique_ptr<Session> Open(const std::string& command) {
    SessionOptions sessionOptions;
    sessionOptions.machinePath = options_.machine;
    SessionError error;
    std::unique_ptr<Session> session = OpenSession(sessionOptions, &error);
    if (!session) {
      err_ << "tlxscan " << command << ": " << WithoutControls(error.message) << "\n";
      if (options_.json) {
        Json document = Envelope(command, error.exitStatus, std::nullopt);
        document["error"] = ErrorJson(error.message, error.path, error.line, error.column);
        WriteJson(document, out_);
      }
      status_ = error.exitStatus;
    }
    return session;
  }

  int List() {
    std::unique_ptr<Session> session = Open("list");
    if (!session) return status_;
    const Inventory inventory = WalkTree(session->Library());
    if (options_.json) {
      Json document = Envelope("list", kExitOk, session->Machine());
      document["controllers"] = InventoryJson(inventory);
      WriteJson(document, out_);
    } else if (options_.brief) {
      WriteBriefReport(inventory, style_, out_);
    } else {
      WriteTextReport(inventory, style_, out_);
    }
    return kExitOk;
  }

  int Query() {
    std::string error;
    const auto request = BuildQueryRequest(options_.query, &error);
    if (!request) return UsageError("query", error);
    std::unique_ptr<Session> session = Open("query");
    if (!session) return status_;
    const Record record = RunQuery(session->Library(), *request);
    std::optional<std::string> value;
    if (request->field) value = FieldValueText(*request->field, record);
    const int status = request->field && !value ? kExitNotWritten : kExitOk;
    if (status != kExitOk) {
      err_ << "tlxscan query: " << DescribeCall(*request) << " returned status " << record.status
           << " " << QueryStatusName(record.status) << " and did not write " << request->field->name
           << "\n";
    }
    if (options_.json) {
      Json document = Envelope("query", status, session->Machine());
      document["query"] = QueryJson(*request, record);
      WriteJson(document, out_);
    } else if (request->field) {
      if (value) out_ << *value << "\n";
    } else {
      WriteQueryText(*request, record, style_, out_);
    }
    return status;
  }

  int Watch() {
    WatchOptions watchOptions;
    watchOptions.json = options_.json;
    const auto interval = ParseSeconds(options_.interval, 86400);
    if (!interval || *interval < 100) {
      return UsageError("watch", "--interval '" + options_.interval +
                                     "' is not a number of seconds from 0.1 to 86400");
    }
    watchOptions.intervalMs = *interval;
    if (options_.count) {
      const auto count = ParseNumber(*options_.count, 0xFFFFFFFF);
      if (!count || *count == 0) {
        return UsageError("watch",
                          "--count '" + *options_.count + "' is not a number of polls from 1");
      }
      watchOptions.count = *count;
    }
    if (options_.duration) {
      const auto duration = ParseSeconds(*options_.duration, 100000000);
      if (!duration) {
        return UsageError("watch",
                          "--duration '" + *options_.duration + "' is not a number of seconds");
      }
      watchOptions.durationMs = *duration;
    }
    std::unique_ptr<Session> session = Open("watch");
    if (!session) return status_;
    return RunWatch(*session, watchOptions, environment_, style_, out_);
  }

  std::ostream& out_;
  std::ostream& err_;
  const Environment& environment_;
  Style style_;
  Options options_;
  int status_ = kExitOk;
};

}  // namespace

Environment SystemEnvironment() {
  Environment environment;
  environment.nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  environment.sleepMs = [](std::int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  environment.interrupted = [] { return stopRequested.load(); };
  return environment;
}

void RequestStop() {
  stopRequested.store(true);
}

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const Environment& environment) {
  try {
    return Runner(out, err, environment).Run(args);
  } catch (const std::exception& e) {
    err << "tlxscan: internal error: " << e.what() << "\n";
    return kExitSoftware;
  }
}

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunTool(args, out, err, SystemEnvironment());
}

}  // namespace tlx::tool
