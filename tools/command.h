// The commands of the tool. Each command's file registers its subcommand and
// its own options (Add*Command) and runs it; cli.cpp makes the app, adds the
// options every command takes and runs the command that was chosen.
#ifndef TLXSCAN_TOOLS_COMMAND_H
#define TLXSCAN_TOOLS_COMMAND_H

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "exchange.h"

#include "session.h"
#include "terminal.h"
#include "tool.h"

namespace tlx::tool {

// What every command shares: the streams, the environment, the text style
// and the options of the tool and of every command (--json, --machine).
struct CommandContext {
  CommandContext(std::ostream& output, std::ostream& errors, const Environment& system)
      : out(output), err(errors), environment(system), style(system.colour) {}

  std::ostream& out;
  std::ostream& err;
  const Environment& environment;
  Style style;
  bool json = false;
  std::optional<std::string> machine;    // host builds: --machine FILE
  std::optional<std::string> traceFile;  // --trace FILE
  // The session records every request into `recorded` (trace, capture).
  bool record = false;
  record::Recording recorded;

  // "tlxscan COMMAND: message" ("tlxscan: message" for no command) and where
  // to read more; returns 64.
  int UsageError(const std::string& command, const std::string& message);
  // The session the command runs in; null after the problem was reported,
  // with its exit status in `*status`.
  std::unique_ptr<Session> Open(const std::string& command, int* status);
  // When the library found nothing because opening the first port was
  // refused: says that administrator rights are needed; true then (exit 77).
  bool LacksRights(const std::string& command, Session& session, bool foundNothing);
};

class Command {
 public:
  virtual ~Command() = default;
  // True when the command line chose this command.
  virtual bool Chosen() const = 0;
  virtual int Run(CommandContext& context) = 0;
};

// A subcommand with the common options and the exit status footer.
CLI::App* AddSubcommand(CLI::App& app, CommandContext& context, const char* name,
                        const char* description);
// --json, and on host builds --machine.
void AddCommonOptions(CLI::App& app, CommandContext& context);

extern const char* const kExitStatusFooter;

// Parses the arguments after the program name and runs the command chosen.
int RunCommandLine(const std::vector<std::string>& args, CommandContext& context);

// trace_command.cpp: writes the recording as trace lines to `path`; false
// after the problem was reported.
bool WriteTraceFile(CommandContext& context, const std::string& path);

// list_command.cpp, query_command.cpp, watch.cpp, replay.cpp, trace_command.cpp,
// capture_command.cpp.
std::unique_ptr<Command> AddListCommand(CLI::App& app, CommandContext& context);
std::unique_ptr<Command> AddQueryCommand(CLI::App& app, CommandContext& context);
std::unique_ptr<Command> AddWatchCommand(CLI::App& app, CommandContext& context);
std::unique_ptr<Command> AddTraceCommand(CLI::App& app, CommandContext& context);
std::unique_ptr<Command> AddCaptureCommand(CLI::App& app, CommandContext& context);
#if !defined(_WIN32)
std::unique_ptr<Command> AddReplayCommand(CLI::App& app, CommandContext& context);
#endif

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_COMMAND_H
