// What `watch` and `replay` report, as values of their own kinds, and the
// two sinks that write them: text for people, JSON for programs. A command
// makes the events once; the sink it was given decides how they look.
#ifndef TLXSCAN_TOOLS_EVENTS_H
#define TLXSCAN_TOOLS_EVENTS_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "json_report.h"
#include "query_command.h"
#include "records.h"
#include "session.h"
#include "terminal.h"
#include "tree_walk.h"

namespace tlx::tool {

// One node whose Condition (and, for units and disks, unit status) is watched.
struct WatchedNode {
  Layer layer = Layer::kController;
  std::vector<std::uint8_t> key;  // under selector 2
  std::string label;              // "LUN 0:0:2:0"
  std::string what;               // "disk SEAGATE ST39102LW", or empty
  std::optional<std::uint32_t> condition;
  std::optional<std::uint32_t> unitStatus;
};

// Replay: a step ran; the events it caused follow, up to the next StepRan.
struct StepRan {
  int line = 0;
  std::string text;
};
struct ClockSet {
  std::int64_t clock = 0;
};
struct QueryMade {
  QueryRequest request;
  Record record;
};
struct CleanedUp {};
struct TreeListed {
  Inventory inventory;
};
struct TimedChangeDue {
  std::int64_t at = 0;  // the machine clock it was due at
  std::string description;
};
// A request the simulated machine served (replay --requests).
struct ServedRequest {
  std::uint64_t sequence = 0;
  std::string api;
  std::string target;
  std::uint32_t code = 0;
  std::vector<std::uint8_t> cdb;
  bool succeeded = false;
  std::uint32_t error = 0;
};
// All the requests of a step; none without --requests.
struct RequestsServed {
  std::vector<ServedRequest> requests;
};

// Watch: the watch began, with this many nodes.
struct WatchStarted {
  MachineInfo machine;
  std::size_t nodes = 0;
  std::int64_t intervalMs = 0;
  bool bounded = false;  // --count or --duration
};
struct NodeState {
  WatchedNode node;
};
struct NodeChanged {
  WatchedNode before, after;
};
struct WatchEnded {
  std::uint64_t polls = 0;
  std::string reason;  // "count", "duration", "interrupted"
};

// Both: a broadcast the machine saw.
struct BroadcastSeen {
  Broadcast broadcast;
};

using Event =
    std::variant<StepRan, ClockSet, QueryMade, CleanedUp, TreeListed, TimedChangeDue,
                 RequestsServed, WatchStarted, NodeState, NodeChanged, WatchEnded, BroadcastSeen>;

class EventSink {
 public:
  virtual ~EventSink() = default;
  // `atMs`: the wall-clock time of a watch event (ms since 1970), none for a
  // replay's.
  virtual void Write(const Event& event, std::optional<std::int64_t> atMs = std::nullopt) = 0;
};

// Replay: "line N: STEP" and what it did, indented. Watch: one line per
// event after its UTC time stamp (with milliseconds when asked).
class TextSink final : public EventSink {
 public:
  TextSink(const Style& style, std::ostream& out, bool milliseconds = false)
      : style_(style), out_(out), milliseconds_(milliseconds) {}
  void Write(const Event& event, std::optional<std::int64_t> atMs = std::nullopt) override;

 private:
  const Style& style_;
  std::ostream& out_;
  bool milliseconds_;
};

// Watch: one JSON object per line and event. Replay: one object per step,
// collected for the document (Steps()).
class JsonSink final : public EventSink {
 public:
  explicit JsonSink(std::ostream& out, bool milliseconds = false)
      : out_(out), milliseconds_(milliseconds) {}
  void Write(const Event& event, std::optional<std::int64_t> atMs = std::nullopt) override;
  const Json& Steps() const { return steps_; }

 private:
  std::ostream& out_;
  bool milliseconds_;
  Json steps_ = Json::array();
};

// "2024-05-01T12:00:03Z", or with `milliseconds` "2024-05-01T12:00:03.250Z".
std::string UtcTimeStamp(std::int64_t msSinceEpoch, bool milliseconds = false);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_EVENTS_H
