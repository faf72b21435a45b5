/*
 * Flattens the inventory tree into one list of nodes, then re-reads each node on a fixed schedule
 * and sends the differences to a text or JSON sink. The command turns its option text into
 * numbers, opens a session and calls RunWatch, which picks the sink and hands control to a
 * Watcher. The node list holds the last values seen, so a poll is compared with the one before it,
 * not with the start. The list is built once from the first walk, and polling neither adds nor
 * removes nodes.
 */
#include "watch.h"

#include <algorithm>
#include <vector>

#include "command.h"
#include "events.h"
#include "exit_status.h"
#include "names.h"
#include "numbers.h"
#include "text_escape.h"
#include "tlxscan.h"
#include "tree_walk.h"

namespace tlx::tool {
namespace {

constexpr std::int64_t kWaitSliceMs = 200;  // how soon an interrupt is noticed

// Joins the key bytes as decimal numbers with colons, so {1, 0, 3} gives "1:0:3". An empty key
// gives an empty string.
std::string KeyText(const std::vector<std::uint8_t>& key) {
  std::string text;
  for (const std::uint8_t byte : key) text += (text.empty() ? "" : ":") + std::to_string(byte);
  return text;
}

// Walks depth first, so a parent comes before its children. Polling and output keep this order.
std::vector<WatchedNode> NodesOf(const Inventory& inventory) {
  std::vector<WatchedNode> nodes;
  for (const ControllerInfo& c : inventory.controllers) {
    nodes.push_back({Layer::kController,
                     {c.key},
                     "controller " + KeyText({c.key}),
                     c.description ? Printable(*c.description) : "",
                     c.condition,
                     std::nullopt});
    for (const BusInfo& b : c.buses) {
      const std::vector<std::uint8_t> busKey = {c.key, b.busNumber};
      nodes.push_back(
          {Layer::kBus, busKey, "bus " + KeyText(busKey), "", b.condition, std::nullopt});
      for (const DeviceInfo& d : b.devices) {
        const std::vector<std::uint8_t> deviceKey = {c.key, b.busNumber, d.targetId};
        nodes.push_back({Layer::kDevice, deviceKey, "target " + KeyText(deviceKey), "", d.condition,
                         std::nullopt});
        for (const LunInfo& u : d.luns) {
          const std::vector<std::uint8_t> lunKey = {c.key, b.busNumber, d.targetId, u.lun};
          std::string what = u.deviceType ? DeviceTypeName(*u.deviceType) : "";
          if (u.vendorId) what += " " + Printable(*u.vendorId);
          if (u.productId) what += " " + Printable(*u.productId);
          nodes.push_back(
              {Layer::kLun, lunKey, "LUN " + KeyText(lunKey), what, u.condition, u.unitStatus});
          // A disk shares its LUN's key, so only the layer tells the two nodes apart. It has no
          // Condition, just a unit status.
          if (u.disk) {
            nodes.push_back({Layer::kDisk, lunKey, "disk " + KeyText(lunKey), "", std::nullopt,
                             u.disk->unitStatus});
          }
        }
      }
    }
  }
  return nodes;
}

// Reads a node's Condition and unit status again, with the fields that hold
// them only.
void Poll(LibraryClient& library, WatchedNode& node) {
  switch (node.layer) {
    case Layer::kController:
      node.condition = library.Read(node.layer, node.key, 0, 1, kAllControllers)
                           .Number(TLXSCAN_CONTROLLER_CONDITION_OFFSET);
      break;
    case Layer::kBus:
      node.condition = library.Read(node.layer, node.key, 0, 1, kAllControllers)
                           .Number(TLXSCAN_BUS_CONDITION_OFFSET);
      break;
    case Layer::kDevice:
      node.condition = library.Read(node.layer, node.key, 1, 1, kAllControllers)
                           .Number(TLXSCAN_DEVICE_CONDITION_OFFSET);
      break;
    case Layer::kLun: {
      // One read supplies both values, so they come from the same record.
      const Record record = library.Read(node.layer, node.key, 0, 2, kAllControllers);
      node.unitStatus = record.Number(TLXSCAN_LUN_UNIT_STATUS_OFFSET);
      node.condition = record.Number(TLXSCAN_LUN_CONDITION_OFFSET);
      break;
    }
    case Layer::kDisk:
      node.unitStatus = library.Read(node.layer, node.key, 0, 1, kAllControllers)
                            .Number(TLXSCAN_DISK_UNIT_STATUS_OFFSET);
      break;
  }
}

class Watcher {
 public:
  Watcher(Session& session, const WatchOptions& options, const Environment& environment,
          EventSink& sink, std::ostream& out)
      : session_(session), options_(options), environment_(environment), sink_(sink), out_(out) {}

  int Run() {
    // All due times and elapsed times are measured from this moment, which includes the time the
    // first walk takes.
    start_ = environment_.nowMs();
    session_.BeginWatch();
    session_.FollowRealTime(0);
    nodes_ = NodesOf(WalkTree(session_.Library()));
    sink_.Write(WatchStarted{session_.Machine(), nodes_.size(), options_.intervalMs,
                             options_.count || options_.durationMs},
                start_);
    for (const WatchedNode& node : nodes_) sink_.Write(NodeState{node}, start_);
    Broadcasts(start_);
    // A reader that went away (or a full disk) ends the watch; Windows has no
    // SIGPIPE to do it.
    if (!out_) return kExitIoError;
    // The first walk counts as a poll, so a count of 1 ends the watch without waiting.
    std::uint64_t polls = 1;
    const char* reason = "count";
    for (;;) {
      if (options_.count && polls >= *options_.count) break;
      // Counted from the start rather than from the last poll, so delays don't add up: at 2000 ms
      // the fourth poll is due at 6000 ms. After a slow poll the due time may already have passed,
      // and the next one then runs at once.
      const std::int64_t due = start_ + static_cast<std::int64_t>(polls) * options_.intervalMs;
      // Tested before the wait, so the watch ends as soon as the next poll would fall too late.
      // With an interval of 2000 and a duration of 5000, polls run at 0, 2000 and 4000, and 6000
      // ends it. A poll due exactly at the limit still runs.
      if (options_.durationMs && due - start_ > *options_.durationMs) {
        reason = "duration";
        break;
      }
      if (!WaitUntil(due)) {
        reason = "interrupted";
        break;
      }
      // Taken once after the wait, so all changes found in this poll carry the same time stamp.
      const std::int64_t now = environment_.nowMs();
      session_.FollowRealTime(now - start_);
      for (WatchedNode& node : nodes_) {
        const WatchedNode before = node;
        Poll(session_.Library(), node);
        // The values are optional, so one that appears or disappears also counts as a change.
        if (node.condition != before.condition || node.unitStatus != before.unitStatus) {
          sink_.Write(NodeChanged{before, node}, now);
        }
      }
      Broadcasts(now);
      if (!out_) return kExitIoError;
      ++polls;
    }
    sink_.Write(WatchEnded{polls, reason}, environment_.nowMs());
    // The closing event can fail to be written too, so the stream is tested once more.
    return out_ ? kExitOk : kExitIoError;
  }

 private:
  // False when interrupted first.
  bool WaitUntil(std::int64_t due) {
    for (;;) {
      // Tested before the clock, so an interrupt wins even when the poll is already due.
      if (environment_.interrupted()) return false;
      const std::int64_t left = due - environment_.nowMs();
      if (left <= 0) return true;
      // Sleeps in short slices and reads the clock again after each: 450 ms left becomes about
      // 200, 200 and 50.
      session_.Wait(std::min(left, kWaitSliceMs), environment_);
    }
  }

  // Takes the broadcasts gathered since the last call and stamps them with the caller's time, not
  // the time each one arrived.
  void Broadcasts(std::int64_t at) {
    for (const Broadcast& broadcast : session_.TakeBroadcasts()) {
      sink_.Write(BroadcastSeen{broadcast}, at);
    }
  }

  // The references are borrowed, so what they refer to must outlive the Watcher.
  Session& session_;
  const WatchOptions& options_;
  const Environment& environment_;
  EventSink& sink_;
  std::ostream& out_;
  std::int64_t start_ = 0;
  std::vector<WatchedNode> nodes_;
};

}  // namespace

int RunWatch(Session& session, const WatchOptions& options, const Environment& environment,
             const Style& style, std::ostream& out) {
  // Time stamps as fine as the interval: milliseconds when it has a fraction.
  const bool milliseconds = options.intervalMs % 1000 != 0;
  TextSink text(style, out, milliseconds);
  JsonSink json(out, milliseconds);
  // The cast gives both branches the type EventSink&, since the two sink types don't convert to
  // each other.
  EventSink& sink = options.json ? static_cast<EventSink&>(json) : text;
  return Watcher(session, options, environment, sink, out).Run();
}

namespace {

class WatchCommand final : public Command {
 public:
  WatchCommand(CLI::App& app, CommandContext& context)
      : app_(AddSubcommand(
            app, context, "watch",
            "Poll the Conditions and print each change as it happens, until interrupted")) {
    // The parser writes into these members later, so this object must stay at the same address
    // until parsing is done.
    app_->add_option("--interval", interval_, "Seconds between polls (2; fractions allowed)")
        ->type_name("SECONDS");
    app_->add_option("--count", count_, "Stop after this many polls")->type_name("N");
    app_->add_option("--duration", duration_, "Stop after this many seconds")->type_name("SECONDS");
  }

  bool Chosen() const override { return app_->parsed(); }

  int Run(CommandContext& context) override {
    WatchOptions options;
    options.json = context.json;
    const auto interval = ParseSeconds(interval_, 86400);
    // The parsed value is in milliseconds while the limit passed in is in seconds: "0.1" becomes
    // 100, the smallest interval accepted.
    if (!interval || *interval < 100) {
      return context.UsageError(
          "watch", "--interval '" + interval_ + "' is not a number of seconds from 0.1 to 86400");
    }
    options.intervalMs = *interval;
    if (count_) {
      const auto count = ParseNumber(*count_, 0xFFFFFFFF);
      if (!count || *count == 0) {
        return context.UsageError(
            "watch", "--count '" + *count_ + "' is not a number of polls from 1 to 4294967295");
      }
      options.count = *count;
    }
    if (duration_) {
      // A duration shorter than the interval is accepted and leaves just the first reading.
      const auto duration = ParseSeconds(*duration_, 100000000);
      if (!duration) {
        return context.UsageError("watch",
                                  "--duration '" + *duration_ + "' is not a number of seconds");
      }
      options.durationMs = *duration;
    }
    int status = kExitOk;
    // Opened after the options are checked, so a bad option is reported without opening a session.
    // On failure the pointer is null and status holds the exit code.
    std::unique_ptr<Session> session = context.Open("watch", &status);
    if (!session) return status;
    return RunWatch(*session, options, context.environment, context.style, context.out);
  }

 private:
  CLI::App* app_;
  // Kept as text so that Run can quote the user's input in its own usage errors.
  std::string interval_ = "2";
  // Empty means the option was not given, which leaves that bound off.
  std::optional<std::string> count_, duration_;
};

}  // namespace

std::unique_ptr<Command> AddWatchCommand(CLI::App& app, CommandContext& context) {
  return std::make_unique<WatchCommand>(app, context);
}

}  // namespace tlx::tool
