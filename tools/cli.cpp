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

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, CommandContext& context) {
  CLI::App app{
      "tlxscan: the mass-storage hardware of this machine, as the tlxscan library reports it.",
      "tlxscan"};
  app.set_version_flag("--version", std::string("tlxscan ") + TLXSCAN_TOOL_VERSION);
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    const std::string command =
        failed->get_parent() ? "tlxscan " + failed->get_name() : std::string("tlxscan");
    return "tlxscan: " + std::string(e.what()) + "\nRun '" + command +
           " --help' for more information.\n";
  });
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
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, context.out, context.err);
    return status == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
  }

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
