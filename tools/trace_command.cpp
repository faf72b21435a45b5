// `tlxscan trace [COMMAND...]`: runs a command (list when none is named) with
// every request the library makes recorded, and writes the recording, one
// line per request, instead of the command's own output. `--trace FILE` on
// any command writes the same lines to a file beside the usual output.
#include <fstream>
#include <ostream>
#include <streambuf>

#include "command.h"
#include "exit_status.h"
#include "trace_lines.h"

namespace tlx::tool {
namespace {

class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
};

void WriteLines(const record::Recording& recorded, std::ostream& out) {
  for (const record::Exchange& exchange : recorded.exchanges)
    out << record::TraceLine(exchange) << "\n";
}

class TraceCommand final : public Command {
 public:
  TraceCommand(CLI::App& app, CommandContext& context)
      : app_(AddSubcommand(app, context, "trace",
                           "Run a command (default: list) and write every request the library "
                           "made, one line each, instead of its output")) {
    app_->prefix_command();
  }

  bool Chosen() const override { return app_->parsed(); }

  int Run(CommandContext& context) override {
    std::vector<std::string> args = app_->remaining();
    if (args.empty()) args.push_back("list");
    if (args.front() == "trace") return context.UsageError("trace", "a trace cannot trace itself");
    NullBuffer discard;
    std::ostream nowhere(&discard);
    CommandContext traced(nowhere, context.err, context.environment);
    traced.machine = context.machine;
    traced.record = true;
    const int status = RunCommandLine(args, traced);
    if (status == kExitUsage) return status;
    WriteLines(traced.recorded, context.out);
    context.recorded = std::move(traced.recorded);  // for --trace FILE
    return status;
  }

 private:
  CLI::App* app_;
};

}  // namespace

bool WriteTraceFile(CommandContext& context, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  if (file) WriteLines(context.recorded, file);
  file.flush();
  if (file) return true;
  context.err << "tlxscan: cannot write the trace to " << path << "\n";
  return false;
}

std::unique_ptr<Command> AddTraceCommand(CLI::App& app, CommandContext& context) {
  return std::make_unique<TraceCommand>(app, context);
}

}  // namespace tlx::tool
