// The text sink: what a person reads of a watch or a replay.
#include <cstdio>
#include <sstream>

#include "events.h"
#include "names.h"
#include "text_escape.h"
#include "text_report.h"

namespace tlx::tool {
namespace {

// Pads lines that have text and leaves empty ones bare. A last line without a line break gets one,
// while a break at the end of the text adds no further line.
std::string Indented(const std::string& text, const std::string& pad) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t newline = text.find('\n', at);
    const std::size_t end = newline == std::string::npos ? text.size() : newline;
    out += (end > at ? pad : std::string()) + text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return out;
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    // High half first: 3Ch gives 3 from the shift and C from the mask.
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::string Seconds(std::int64_t ms) {
  char text[32];
  // Whole seconds print as integers, 2000 as 2 s; the rest keeps three significant digits, so 1500
  // gives 1.5 s and 12345 gives 12.3 s.
  if (ms % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(ms / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ms) / 1000.0);
  }
  return text;
}

// Writes one event; `atMs` set for the watch's time-stamped lines.
class Writer {
 public:
  Writer(const Style& style, std::ostream& out, std::optional<std::int64_t> atMs, bool milliseconds)
      : style_(style), out_(out), atMs_(atMs), milliseconds_(milliseconds) {}

  // std::visit picks among these overloads by the event's type, so a new kind of event needs one
  // here. WithoutControls, unlike Printable, leaves UTF-8 in the text readable.
  void operator()(const StepRan& e) {
    out_ << style_.Bold("line " + std::to_string(e.line) + ": " + WithoutControls(e.text)) << "\n";
  }
  void operator()(const ClockSet& e) { out_ << "  clock " << e.clock << "\n"; }
  void operator()(const QueryMade& e) {
    // The query text is collected in a string first so that Indented can pad its lines; TreeListed
    // does the same with the report.
    std::ostringstream query;
    WriteQueryText(e.request, e.record, style_, query, true);
    out_ << Indented(query.str(), "  ");
  }
  void operator()(const CleanedUp&) { out_ << "  CleanUpScsi()\n"; }
  void operator()(const TreeListed& e) {
    std::ostringstream list;
    WriteTextReport(e.inventory, style_, list);
    out_ << Indented(list.str(), "  ");
  }
  void operator()(const TimedChangeDue& e) {
    out_ << "  timed change at " << e.at << ": " << WithoutControls(e.description) << "\n";
  }
  void operator()(const RequestsServed& e) {
    // Target, code and CDB are left out when empty or zero, so the shortest line has the sequence
    // number, API and outcome.
    for (const ServedRequest& r : e.requests) {
      out_ << "  request " << r.sequence << " " << r.api;
      if (!r.target.empty()) out_ << " " << Printable(r.target);
      if (r.code) out_ << " code " << Hex(r.code);
      if (!r.cdb.empty()) out_ << " cdb " << HexBytes(r.cdb);
      out_ << (r.succeeded ? " ok" : " failed, error " + std::to_string(r.error)) << "\n";
    }
  }
  void operator()(const BroadcastSeen& e) {
    const Broadcast& b = e.broadcast;
    // A set time means the watch, whose line carries a stamp and omits the window; otherwise the
    // line is indented and names the window.
    if (atMs_) {
      Line("broadcast " + b.name + ": message " + Hex(b.message) + ", wParam " +
           std::to_string(b.wParam) + ", lParam " + std::to_string(b.lParam));
      return;
    }
    out_ << "  " << style_.Alert("broadcast") << " " << b.name << ": window "
         << Hex(static_cast<std::uint32_t>(b.window)) << ", message " << Hex(b.message)
         << ", wParam " << b.wParam << ", lParam " << b.lParam << "\n";
  }
  void operator()(const WatchStarted& e) {
    Line("watching " + std::to_string(e.nodes) + " nodes every " + Seconds(e.intervalMs) +
         " (keys under selector 2)" + (e.bounded ? "" : "; Ctrl-C stops"));
  }
  void operator()(const NodeState& e) {
    Line(e.node.label + (e.node.what.empty() ? "" : " (" + e.node.what + ")") + ": " +
         StateText(e.node));
  }
  void operator()(const NodeChanged& e) {
    Line(style_.Bold(e.after.label) + (e.after.what.empty() ? "" : " (" + e.after.what + ")") +
         ": " + ChangeText(e.before, e.after));
  }
  void operator()(const WatchEnded& e) {
    Line("stopped after " + std::to_string(e.polls) + " poll" + (e.polls == 1 ? "" : "s") + " (" +
         e.reason + ")");
  }

 private:
  // Flushed line by line, so that a watch shows each event at once even on a buffered stream.
  // Without a time the stamp is that of 0 ms.
  void Line(const std::string& text) {
    out_ << style_.Dim(UtcTimeStamp(atMs_.value_or(0), milliseconds_)) << "  " << text << '\n'
         << std::flush;
  }

  std::string UnitStatusValue(std::uint32_t code) const {
    return std::to_string(code) + " (" +
           (PredictsFailure(code) ? style_.Alert("FAILURE PREDICTED") : UnitStatusName(code)) + ")";
  }

  // Calls show only when there is a value, so the functions passed in need not deal with an absent
  // one.
  template <typename Show>
  static std::string Optional(const std::optional<std::uint32_t>& value, Show show) {
    return value ? show(*value) : std::string("no answer");
  }

  // Either value can be absent; only when both are does the text become no answer.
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
    // Comparing the optionals counts a value that appears or disappears as a change: a Condition
    // of 2 that is no longer read gives OK (2) -> no answer. If neither value differs, the text is
    // empty.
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

  const Style& style_;
  std::ostream& out_;
  std::optional<std::int64_t> atMs_;
  bool milliseconds_;
};

}  // namespace

// A fresh Writer serves each event, so no state passes from one event to the next through it.
void TextSink::Write(const Event& event, std::optional<std::int64_t> atMs) {
  std::visit(Writer(style_, out_, atMs, milliseconds_), event);
}

}  // namespace tlx::tool
