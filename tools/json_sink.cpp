// The JSON sink: one object per line for a watch, one object per step for
// a replay's document (docs/tool.md).
#include <cstdio>

#include "events.h"
#include "exit_status.h"
#include "names.h"

namespace tlx::tool {
namespace {

Json NodeJson(const WatchedNode& node) {
  Json json;
  json["layer"] = Info(node.layer).command;
  json["key"] = node.key;
  json["label"] = node.label;
  return json;
}

// An absent value makes its name and its id null as well, so the members stay the same for nodes
// without a unit status.
Json ValuesJson(const WatchedNode& node) {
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

// Adds to the object passed in: a watch passes the event header, so that comes first; a replay
// starts from an empty object.
Json BroadcastJson(const Broadcast& b, Json json = Json::object()) {
  json["name"] = b.name;
  json["window"] = b.window;
  json["message"] = b.message;
  json["wparam"] = b.wParam;
  json["lparam"] = b.lParam;
  return json;
}

// Visitor made afresh for each event. Its stream and step array are references to the sink's own,
// so steps pile up across calls. It needs an overload for each kind in Event, or std::visit does
// not compile.
class Writer {
 public:
  Writer(std::ostream& out, Json& steps, std::optional<std::int64_t> atMs, bool milliseconds)
      : out_(out), steps_(steps), atMs_(atMs), milliseconds_(milliseconds) {}

  // Replay: each step is an object whose members its events fill.
  void operator()(const StepRan& e) {
    // The members are laid down now, so a step that made no query still has "query": null. Later
    // events overwrite them or append to them.
    Json step;
    step["line"] = e.line;
    step["text"] = e.text;
    step["clock"] = nullptr;
    step["query"] = nullptr;
    step["controllers"] = nullptr;
    step["timed_changes"] = Json::array();
    step["broadcasts"] = Json::array();
    step["requests"] = nullptr;
    steps_.push_back(step);
  }
  void operator()(const ClockSet& e) { Step()["clock"] = e.clock; }
  void operator()(const QueryMade& e) { Step()["query"] = QueryJson(e.request, e.record); }
  void operator()(const CleanedUp&) {}
  void operator()(const TreeListed& e) { Step()["controllers"] = InventoryJson(e.inventory); }
  void operator()(const TimedChangeDue& e) { Step()["timed_changes"].push_back(e.description); }
  void operator()(const RequestsServed& e) {
    // An empty request list gives [], unlike the null of a step that got no such event.
    Json requests = Json::array();
    for (const ServedRequest& r : e.requests) {
      requests.push_back({{"sequence", r.sequence},
                          {"api", r.api},
                          {"target", TextJson(r.target)},
                          {"code", r.code},
                          {"cdb", r.cdb},
                          {"succeeded", r.succeeded},
                          {"error", r.succeeded ? Json(nullptr) : Json(r.error)}});
    }
    Step()["requests"] = requests;
  }
  void operator()(const BroadcastSeen& e) {
    // Both commands send this event; the time tells them apart, as only a watch supplies one.
    if (atMs_) {
      Emit(BroadcastJson(e.broadcast, EventJson("broadcast")));
    } else {
      Step()["broadcasts"].push_back(BroadcastJson(e.broadcast));
    }
  }

  // Watch: one line per event.
  void operator()(const WatchStarted& e) {
    Json json = EventJson("start");
    // Built only to take the tool and machine members from it. Its exit status is dropped; the end
    // event carries one.
    const Json envelope = Envelope("watch", kExitOk, e.machine);
    json["tool"] = envelope["tool"];
    json["machine"] = envelope["machine"];
    json["interval_ms"] = e.intervalMs;
    json["keys_selector"] = kAllControllers;
    Emit(json);
  }
  void operator()(const NodeState& e) {
    Json json = EventJson("state");
    json["node"] = NodeJson(e.node);
    json["current"] = ValuesJson(e.node);
    Emit(json);
  }
  void operator()(const NodeChanged& e) {
    Json json = EventJson("change");
    json["node"] = NodeJson(e.after);
    json["previous"] = ValuesJson(e.before);
    json["current"] = ValuesJson(e.after);
    Emit(json);
  }
  void operator()(const WatchEnded& e) {
    Json json = EventJson("end");
    json["polls"] = e.polls;
    json["reason"] = e.reason;
    json["exit_status"] = kExitOk;
    Emit(json);
  }

 private:
  Json& Step() {
    // back() on an empty array is undefined, so an event that arrives before the first StepRan
    // gets an object to fill. The returned reference holds only until the next step is pushed.
    if (steps_.empty()) steps_.push_back(Json::object());
    return steps_.back();
  }

  Json EventJson(const char* event) const {
    Json json;
    json["json_format_version"] = kJsonFormatVersion;
    json["event"] = event;
    json["time"] = UtcTimeStamp(atMs_.value_or(0), milliseconds_);
    return json;
  }

  void Emit(const Json& json) {
    // An indent of -1 keeps the object on one line, and line breaks within strings are escaped.
    // The flush lets a program reading a pipe see each event at once.
    out_ << json.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
  }

  std::ostream& out_;
  Json& steps_;
  std::optional<std::int64_t> atMs_;
  bool milliseconds_;
};

}  // namespace

void JsonSink::Write(const Event& event, std::optional<std::int64_t> atMs) {
  std::visit(Writer(out_, steps_, atMs, milliseconds_), event);
}

std::string UtcTimeStamp(std::int64_t msSinceEpoch, bool milliseconds) {
  std::int64_t seconds = msSinceEpoch / 1000;
  // Division truncates toward zero, so times before 1970 need rounding down: -1 ms gives second
  // -1, and 999 as its milliseconds.
  if (msSinceEpoch < 0 && msSinceEpoch % 1000) --seconds;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
  days += 719468;
  // An era is 400 years or 146097 days. The subtraction rounds negative counts down, so day -1
  // falls in era -1.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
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

}  // namespace tlx::tool
