// `tlxscan list [--brief]`, the command that runs when none is named.
#include "brief_report.h"
#include "command.h"
#include "exit_status.h"
#include "json_report.h"
#include "text_report.h"
#include "tree_walk.h"

namespace tlx::tool {
namespace {

class ListCommand final : public Command {
 public:
  ListCommand(CLI::App& app, CommandContext& context)
      : app_(AddSubcommand(app, context, "list", "List the whole tree (the default command)")) {
    // The parser sets brief_ when it meets the flag, so the value means something only after
    // parsing, when Run reads it.
    app_->add_flag("--brief", brief_,
                   "One line per logical unit: address (port:path:target:lun), type, vendor, "
                   "product, revision, serial, size, drive letters, Condition, unit status");
  }

  bool Chosen() const override { return app_->parsed(); }

  int Run(CommandContext& context) override {
    int status = kExitOk;
    std::unique_ptr<Session> session = context.Open("list", &status);
    // Without a session, status holds the code that Open stored for the failure, and it becomes
    // the command's exit status.
    if (!session) return status;
    const Inventory inventory = WalkTree(session->Library());
    // This check comes after the walk because it needs to know whether any controller was found,
    // and before the first write so that a run without rights prints no empty list.
    if (context.LacksRights("list", *session, inventory.controllers.empty())) {
      return kExitNoPermission;
    }
    // JSON is tested first, so --brief has no effect on it.
    if (context.json) {
      Json document = Envelope("list", kExitOk, session->Machine());
      document["controllers"] = InventoryJson(inventory);
      WriteJson(document, context.out);
    } else if (brief_) {
      WriteBriefReport(inventory, context.style, context.out);
    } else {
      WriteTextReport(inventory, context.style, context.out);
    }
    return kExitOk;
  }

 private:
  CLI::App* app_;
  bool brief_ = false;
};

}  // namespace

std::unique_ptr<Command> AddListCommand(CLI::App& app, CommandContext& context) {
  return std::make_unique<ListCommand>(app, context);
}

}  // namespace tlx::tool
