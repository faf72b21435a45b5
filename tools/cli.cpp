// The command line: the app with the options every command takes, and the
// dispatch to the command that was chosen (list when none was).
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "command.h"
#include "exit_status.h"
#include "tool.h"

#ifndef TLXSCAN_TOOL_VERSION
#define TLXSCAN_TOOL_VERSION "0.0.0"
#endif

namespace tlx::tool {
namespace {

std::atomic<bool> stopRequested{false};

// Why a word of the command line is not taken, where a reason is known.
std::string ReasonFor(const std::string& word) {
#if defined(_WIN32)
  if (word == "--machine" || word.rfind("--machine=", 0) == 0) {
    return "machine files are read only by the host build";
  }
  if (word == "replay") return "scenario files are replayed only by the host build";
#else
  (void)word;
#endif
  return {};
}

// "unexpected argument 'x'" for the words no command took, in the order typed.
std::string UnexpectedWords(const std::vector<std::string>& words) {
  std::string message = words.size() == 1 ? "unexpected argument " : "unexpected arguments ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    message += (i == 0 ? "'" : ", '") + words[i] + "'";
  }
  const std::string reason = ReasonFor(words.front());
  return reason.empty() ? message : message + ": " + reason;
}

// The words no command took, in the order typed. A prefix command (trace)
// keeps the words after its name as its own command line.
std::vector<std::string> UnclaimedWords(const CLI::App& app) {
  std::vector<std::string> words = app.remaining(false);
  for (const CLI::App* command : app.get_subcommands()) {
    if (command->get_prefix_command()) continue;
    const std::vector<std::string> own = command->remaining(true);
    words.insert(words.end(), own.begin(), own.end());
  }
  return words;
}

// A parse error in words: an option without its value reads "--interval
// needs a value (SECONDS)", its name taken from the start of CLI11's message;
// the others keep CLI11's own text.
std::string ParseProblem(const CLI::App& command, const CLI::App& app, const CLI::ParseError& e) {
  const std::string text = e.what();
  const std::size_t colon = text.find(": ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && colon != std::string::npos &&
      text.find(" required ", colon) != std::string::npos) {
    const std::string name = text.substr(0, colon);
    const CLI::Option* option = command.get_option_no_throw(name);
    if (!option) option = app.get_option_no_throw(name);
    if (option) return name + " needs a value (" + option->get_type_name() + ")";
  }
  return text;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, CommandContext& context) {
  CLI::App app{
      "tlxscan: the mass-storage hardware of this machine, as the tlxscan library reports it.",
      "tlxscan"};
  app.set_version_flag("--version", std::string("tlxscan ") + TLXSCAN_TOOL_VERSION);
  AddCommonOptions(app, context);
  app.footer(std::string("Without a command, tlxscan lists the tree.\n") + kExitStatusFooter);

  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(AddListCommand(app, context));  // first: the default
  commands.push_back(AddQueryCommand(app, context));
  commands.push_back(AddWatchCommand(app, context));
  commands.push_back(AddTraceCommand(app, context));
  commands.push_back(AddCaptureCommand(app, context));
#if !defined(_WIN32)
  commands.push_back(AddReplayCommand(app, context));
#endif
  app.require_subcommand(0, 1);
  // Words that no command takes are collected, not thrown, so that the
  // message names them in the order they were typed.
  app.allow_extras();
  for (CLI::App* command : app.get_subcommands({})) command->allow_extras();

  // The command the words chose: "" for none, else its name.
  const auto commandName = [&app] {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    return chosen.empty() ? std::string() : chosen.front()->get_name();
  };
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse with success.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(e, context.out, context.err);
      return kExitOk;
    }
    // Words that came before the one that failed are named first.
    const std::vector<std::string> extras = UnclaimedWords(app);
    if (!extras.empty()) return context.UsageError(commandName(), UnexpectedWords(extras));
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    return context.UsageError(commandName(),
                              ParseProblem(chosen.empty() ? app : *chosen.front(), app, e));
  }
  const std::vector<std::string> extras = UnclaimedWords(app);
  if (!extras.empty()) return context.UsageError(commandName(), UnexpectedWords(extras));

  Command* chosen = commands.front().get();
  for (const auto& command : commands) {
    if (command->Chosen()) chosen = command.get();
  }
  const int status = chosen->Run(context);
  if (context.traceFile && !WriteTraceFile(context, *context.traceFile)) return kExitIoError;
  context.out.flush();
  if (!context.out) return kExitIoError;
  return status;
}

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
    CommandContext context(out, err, environment);
    return RunCommandLine(args, context);
  } catch (const std::exception& e) {
    err << "tlxscan: internal error: " << e.what() << "\n";
    return kExitSoftware;
  }
}

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunTool(args, out, err, SystemEnvironment());
}

}  // namespace tlx::tool
