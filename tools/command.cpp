/*
 * Gives the commands their common options, opens their session and reports what stops them. The
 * options write straight into the CommandContext during parsing, and Open reads them there
 * afterwards, so registration and parsing must come first. Problems go to the error stream as
 * text; session and rights problems are also written as a JSON document to the output stream under
 * --json, while usage errors stay text only.
 */
#include "command.h"

#include "exit_status.h"
#include "json_report.h"
#include "text_escape.h"

namespace tlx::tool {

#if defined(_WIN32)
// The extern declaration in command.h gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const char* const kExitStatusFooter =
    "Exit status: 0 success; 1 query --field: the field was not written;\n"
    "64 usage error; 69 tlxscan.dll cannot be loaded;\n"
    "70 internal error; 74 output cannot be written;\n"
    "77 administrator rights are needed. See docs/tool.md.";
#else
const char* const kExitStatusFooter =
    "Exit status: 0 success; 1 query --field: the field was not written;\n"
    "64 usage error; 65 invalid machine or scenario file;\n"
    "66 input file missing or unreadable; 69 no demo machine was built in;\n"
    "70 internal error; 74 output cannot be written;\n"
    "77 administrator rights are needed. See docs/tool.md.";
#endif

int CommandContext::UsageError(const std::string& command, const std::string& message) {
  const std::string name = command.empty() ? "tlxscan" : "tlxscan " + command;
  // The message can quote words from the command line, so it passes through WithoutControls before
  // it is printed.
  err << name << ": " << WithoutControls(message) << "\nRun '" << name
      << " --help' for more information.\n";
  return kExitUsage;
}

std::unique_ptr<Session> CommandContext::Open(const std::string& command, int* status) {
  SessionOptions sessionOptions;
  sessionOptions.machinePath = machine;
  // Either the command or --trace can ask for the recording; both fill the same one.
  if (record || traceFile) sessionOptions.recording = &recorded;
  SessionError error;
  std::unique_ptr<Session> session = OpenSession(sessionOptions, &error);
  if (!session) {
    err << "tlxscan " << command << ": " << WithoutControls(error.message) << "\n";
    if (json) {
      Json document = Envelope(command, error.exitStatus, std::nullopt);
      document["error"] = ErrorJson(error.message, error.path, error.line, error.column);
      // Set only on failure; on success the caller's value is left as it was.
      WriteJson(document, out);
    }
    *status = error.exitStatus;
  }
#if defined(_WIN32)
  if (session && sessionOptions.recording && SimulatorLibraryBeside()) {
    err << "tlxscan " << command << ": note: " << (traceFile ? "--trace" : command)
        << " runs the library linked into tlxscan.exe on this machine's hardware; tlxscan.dll "
           "beside it is the simulator library, which is not traced\n";
  }
#endif
  return session;
}

bool CommandContext::LacksRights(const std::string& command, Session& session, bool foundNothing) {
  // The port is asked about only when nothing was found; a refusal beside found hardware is not
  // reported here.
  if (!foundNothing || !session.FirstPortRefused()) return false;
  const std::string message =
      "no storage controllers found: opening \\\\.\\scsi0: was refused (access denied); "
      "run tlxscan as an administrator";
  err << "tlxscan " << command << ": " << message << "\n";
  if (json) {
    Json document = Envelope(command, kExitNoPermission, session.Machine());
    document["error"] = ErrorJson(message);
    WriteJson(document, out);
  }
  return true;
}

void AddCommonOptions(CLI::App& app, CommandContext& context) {
  app.add_flag("--json", context.json, "Write a JSON document (docs/tool.md) instead of text");
  app.add_option("--trace", context.traceFile,
                 "Also write every request the library made, one line each, to FILE "
                 "(docs/capture.md)")
      ->type_name("FILE");
#if !defined(_WIN32)
  app.add_option("--machine", context.machine,
                 "Run on the simulated machine of this file (docs/machine-format.md); "
                 "default: the built-in demo machine")
      ->type_name("FILE");
#endif
}

CLI::App* AddSubcommand(CLI::App& app, CommandContext& context, const char* name,
                        const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  // The same options sit on the app and on the subcommand, bound to the same fields, so --json
  // works before or after the command's name.
  AddCommonOptions(*command, context);
  command->footer(kExitStatusFooter);
  return command;
}

}  // namespace tlx::tool
