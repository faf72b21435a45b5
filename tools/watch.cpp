#include "watch.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "command.h"
#include "exit_status.h"
#include "json_report.h"
#include "names.h"
#include "numbers.h"
#include "text_escape.h"
#include "text_report.h"
#include "tlxscan.h"
#include "tree_walk.h"

namespace tlx::tool {
namespace {

constexpr std::int64_t kWaitSliceMs = 200;  // how soon an interrupt is noticed

// One node whose Condition (and, for units and disks, unit status) is watched.
struct WatchedNode {
  Layer layer;
  std::vector<std::uint8_t> key;  // under selector 2
  std::string label;              // "LUN 0:0:2:0"
  std::string what;               // "disk SEAGATE ST39102LW", or empty
  std::optional<std::uint32_t> condition;
  std::optional<std::uint32_t> unitStatus;
};

std::string KeyText(const std::vector<std::uint8_t>& key) {
  std::string text;
  for (const std::uint8_t byte : key) text += (text.empty() ? "" : ":") + std::to_string(byte);
  return text;
}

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
          const Style& style, std::ostream& out)
      : session_(session), options_(options), environment_(environment), style_(style), out_(out) {}

  int Run() {
    start_ = environment_.nowMs();
    session_.BeginWatch();
    session_.FollowRealTime(0);
    nodes_ = NodesOf(WalkTree(session_.Library()));
    Start(start_);
    for (const WatchedNode& node : nodes_) State(start_, node);
    Broadcasts(start_);
    // A reader that went away (or a full disk) ends the watch; Windows has no
    // SIGPIPE to do it.
    if (!out_) return kExitIoError;
    std::uint64_t polls = 1;
    const char* reason = "count";
    for (;;) {
      if (options_.count && polls >= *options_.count) break;
      const std::int64_t due = start_ + static_cast<std::int64_t>(polls) * options_.intervalMs;
      if (options_.durationMs && due - start_ > *options_.durationMs) {
        reason = "duration";
        break;
      }
      if (!WaitUntil(due)) {
        reason = "interrupted";
        break;
      }
      const std::int64_t now = environment_.nowMs();
      session_.FollowRealTime(now - start_);
      for (WatchedNode& node : nodes_) {
        const WatchedNode before = node;
        Poll(session_.Library(), node);
        if (node.condition != before.condition || node.unitStatus != before.unitStatus) {
          Change(now, before, node);
        }
      }
      Broadcasts(now);
      if (!out_) return kExitIoError;
      ++polls;
    }
    End(environment_.nowMs(), polls, reason);
    return out_ ? kExitOk : kExitIoError;
  }

 private:
  // False when interrupted first.
  bool WaitUntil(std::int64_t due) {
    for (;;) {
      if (environment_.interrupted()) return false;
      const std::int64_t left = due - environment_.nowMs();
      if (left <= 0) return true;
      session_.Wait(std::min(left, kWaitSliceMs), environment_);
    }
  }

  std::string UnitStatusValue(std::uint32_t code) const {
    return std::to_string(code) + " (" +
           (PredictsFailure(code) ? style_.Alert("FAILURE PREDICTED") : UnitStatusName(code)) + ")";
  }

  template <typename Value>
  static std::string Optional(const std::optional<std::uint32_t>& value, Value show) {
    return value ? show(*value) : std::string("no answer");
  }

  std::string StateText(const WatchedNode& node) const {
    std::string text;
    if (node.unitStatus) text = "unit status " + UnitStatusValue(*node.unitStatus);
    if (node.condition) {
      text += (text.empty() ? "" : ", ") + ConditionText(*node.condition, style_);
    }
    return text.empty() ? "no answer" : text;
  }

  // Only what changed: "unit status 2 (no exception) -> 8 (FAILURE PREDICTED)".
  std::string ChangeText(const WatchedNode& before, const WatchedNode& after) const {
    const auto status = [this](std::uint32_t code) { return UnitStatusValue(code); };
    const auto condition = [this](std::uint32_t value) { return ConditionValue(value, style_); };
    std::string text;
    if (before.unitStatus != after.unitStatus) {
      text = "unit status " + Optional(before.unitStatus, status) + " -> " +
             Optional(after.unitStatus, status);
    }
    if (before.condition != after.condition) {
      text += (text.empty() ? "" : "; ") + std::string("Condition ") +
              Optional(before.condition, condition) + " -> " + Optional(after.condition, condition);
    }
    return text;
  }

  Json NodeJson(const WatchedNode& node) const {
    Json json;
    json["layer"] = Info(node.layer).command;
    json["key"] = node.key;
    json["label"] = node.label;
    return json;
  }

  static Json ValuesJson(const WatchedNode& node) {
    Json json;
    json["condition"] = Nullable(node.condition);
    json["condition_name"] = node.condition ? Json(ConditionName(*node.condition)) : Json(nullptr);
    json["unit_status"] = Nullable(node.unitStatus);
    json["unit_status_name"] =
        node.unitStatus ? Json(UnitStatusName(*node.unitStatus)) : Json(nullptr);
    json["condition_id"] =
        node.condition ? Json(Identifier(ConditionName(*node.condition))) : Json(nullptr);
    json["unit_status_id"] =
        node.unitStatus ? Json(Identifier(UnitStatusName(*node.unitStatus))) : Json(nullptr);
    return json;
  }

  Json Event(const char* event, std::int64_t at) const {
    Json json;
    json["json_format_version"] = kJsonFormatVersion;
    json["event"] = event;
    json["time"] = Stamp(at);
    return json;
  }

  void Emit(const Json& json) {
    out_ << json.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
  }

  void Line(std::int64_t at, const std::string& text) {
    out_ << style_.Dim(Stamp(at)) << "  " << text << '\n' << std::flush;
  }

  // Time stamps as fine as the interval: milliseconds when it has a fraction.
  std::string Stamp(std::int64_t at) const {
    return UtcTimeStamp(at, options_.intervalMs % 1000 != 0);
  }

  void Start(std::int64_t at) {
    if (options_.json) {
      Json json = Event("start", at);
      const Json envelope = Envelope("watch", kExitOk, session_.Machine());
      json["tool"] = envelope["tool"];
      json["machine"] = envelope["machine"];
      json["interval_ms"] = options_.intervalMs;
      json["keys_selector"] = kAllControllers;
      Emit(json);
      return;
    }
    Line(at, "watching " + std::to_string(nodes_.size()) + " nodes every " +
                 Seconds(options_.intervalMs) + " (keys under selector 2)" +
                 (options_.count || options_.durationMs ? "" : "; Ctrl-C stops"));
  }

  void State(std::int64_t at, const WatchedNode& node) {
    if (options_.json) {
      Json json = Event("state", at);
      json["node"] = NodeJson(node);
      json["current"] = ValuesJson(node);
      Emit(json);
      return;
    }
    Line(at,
         node.label + (node.what.empty() ? "" : " (" + node.what + ")") + ": " + StateText(node));
  }

  void Change(std::int64_t at, const WatchedNode& before, const WatchedNode& after) {
    if (options_.json) {
      Json json = Event("change", at);
      json["node"] = NodeJson(after);
      json["previous"] = ValuesJson(before);
      json["current"] = ValuesJson(after);
      Emit(json);
      return;
    }
    Line(at, style_.Bold(after.label) + (after.what.empty() ? "" : " (" + after.what + ")") + ": " +
                 ChangeText(before, after));
  }

  void Broadcasts(std::int64_t at) {
    for (const Broadcast& broadcast : session_.TakeBroadcasts()) {
      if (options_.json) {
        Json json = Event("broadcast", at);
        json["name"] = broadcast.name;
        json["window"] = broadcast.window;
        json["message"] = broadcast.message;
        json["wparam"] = broadcast.wParam;
        json["lparam"] = broadcast.lParam;
        Emit(json);
        continue;
      }
      Line(at, "broadcast " + broadcast.name + ": message " + Hex(broadcast.message) + ", wParam " +
                   std::to_string(broadcast.wParam) + ", lParam " +
                   std::to_string(broadcast.lParam));
    }
  }

  void End(std::int64_t at, std::uint64_t polls, const char* reason) {
    if (options_.json) {
      Json json = Event("end", at);
      json["polls"] = polls;
      json["reason"] = reason;
      json["exit_status"] = kExitOk;
      Emit(json);
      return;
    }
    Line(at, "stopped after " + std::to_string(polls) + " poll" + (polls == 1 ? "" : "s") + " (" +
                 reason + ")");
  }

  static std::string Seconds(std::int64_t ms) {
    char text[32];
    if (ms % 1000 == 0) {
      std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(ms / 1000));
    } else {
      std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ms) / 1000.0);
    }
    return text;
  }

  Session& session_;
  const WatchOptions& options_;
  const Environment& environment_;
  const Style& style_;
  std::ostream& out_;
  std::int64_t start_ = 0;
  std::vector<WatchedNode> nodes_;
};

}  // namespace

std::string UtcTimeStamp(std::int64_t msSinceEpoch, bool milliseconds) {
  std::int64_t seconds = msSinceEpoch / 1000;
  if (msSinceEpoch < 0 && msSinceEpoch % 1000) --seconds;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  std::string stamp = text;
  if (milliseconds) {
    const std::int64_t ms = msSinceEpoch - seconds * 1000;
    std::snprintf(text, sizeof text, ".%03lld", static_cast<long long>(ms));
    stamp += text;
  }
  return stamp + "Z";
}

int RunWatch(Session& session, const WatchOptions& options, const Environment& environment,
             const Style& style, std::ostream& out) {
  return Watcher(session, options, environment, style, out).Run();
}

namespace {

class WatchCommand final : public Command {
 public:
  WatchCommand(CLI::App& app, CommandContext& context)
      : app_(AddSubcommand(
            app, context, "watch",
            "Poll the Conditions and print each change as it happens, until interrupted")) {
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
    if (!interval || *interval < 100) {
      return context.UsageError(
          "watch", "--interval '" + interval_ + "' is not a number of seconds from 0.1 to 86400");
    }
    options.intervalMs = *interval;
    if (count_) {
      const auto count = ParseNumber(*count_, 0xFFFFFFFF);
      if (!count || *count == 0) {
        return context.UsageError("watch",
                                  "--count '" + *count_ + "' is not a number of polls from 1");
      }
      options.count = *count;
    }
    if (duration_) {
      const auto duration = ParseSeconds(*duration_, 100000000);
      if (!duration) {
        return context.UsageError("watch",
                                  "--duration '" + *duration_ + "' is not a number of seconds");
      }
      options.durationMs = *duration;
    }
    int status = kExitOk;
    std::unique_ptr<Session> session = context.Open("watch", &status);
    if (!session) return status;
    return RunWatch(*session, options, context.environment, context.style, context.out);
  }

 private:
  CLI::App* app_;
  std::string interval_ = "2";
  std::optional<std::string> count_, duration_;
};

}  // namespace

std::unique_ptr<Command> AddWatchCommand(CLI::App& app, CommandContext& context) {
  return std::make_unique<WatchCommand>(app, context);
}

}  // namespace tlx::tool
