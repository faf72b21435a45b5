// `tlxscan capture [--out FILE] [--redact]`: reads the whole tree with every
// request the library makes recorded, and writes the machine those requests
// met as a machine file, with the answers the library gave (docs/capture.md).
#include <fstream>
#include <utility>

#include "capture_machine.h"
#include "capture_redact.h"
#include "command.h"
#include "exit_status.h"
#include "tree_walk.h"

namespace tlx::tool {
namespace {

class CaptureCommand final : public Command {
 public:
  CaptureCommand(CLI::App& app, CommandContext& context)
      : app_(AddSubcommand(app, context, "capture",
                           "Write this machine, as the library saw it, to a machine file that "
                           "the host tool replays (docs/capture.md)")) {
    app_->add_option("--out", out_, "The machine file to write; default: standard output")
        ->type_name("FILE");
    app_->add_flag("--redact", redact_,
                   "Replace the unit serial numbers with stand-ins (the same serial, the same "
                   "stand-in), so that the file can be posted");
  }

  bool Chosen() const override { return app_->parsed(); }

  int Run(CommandContext& context) override {
    context.record = true;
    int openStatus = kExitOk;
    std::unique_ptr<Session> session = context.Open("capture", &openStatus);
    if (!session) return openStatus;
    const Inventory inventory = WalkTree(session->Library());
    // Without the rights the file still holds what the library saw, the
    // refused open among its faults: the user has something to attach. The
    // file is the command's JSON output, with the exit status in it.
    const bool json = std::exchange(context.json, false);
    const bool refused = context.LacksRights("capture", *session, inventory.controllers.empty());
    context.json = json;
    const int status = refused ? kExitNoPermission : kExitOk;
    const MachineInfo machine = session->Machine();
    session.reset();  // the detach is part of the recording

    Json document = CapturedMachine(context.recorded.exchanges, context.recorded.firstClock);
    Json answers = Envelope("capture", status, machine);
    answers["controllers"] = InventoryJson(inventory);
    document["capture"] = answers;
    if (redact_) RedactSerialNumbers(document);
    if (!out_) {
      WriteJson(document, context.out);
      return status;
    }
    std::ofstream file(*out_, std::ios::binary);
    if (file) WriteJson(document, file);
    file.flush();
    if (!file) {
      context.err << "tlxscan capture: cannot write " << *out_ << "\n";
      return kExitIoError;
    }
    return status;
  }

 private:
  CLI::App* app_;
  std::optional<std::string> out_;
  bool redact_ = false;
};

}  // namespace

std::unique_ptr<Command> AddCaptureCommand(CLI::App& app, CommandContext& context) {
  return std::make_unique<CaptureCommand>(app, context);
}

}  // namespace tlx::tool
