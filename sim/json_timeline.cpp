#include "json_timeline.h"

#include <algorithm>
#include <array>

#include "json_units.h"

namespace tlx::sim {

namespace {

constexpr std::uint8_t kPredictedFailureAsc = 0x5D;

// "+N": N seconds after the machine's clock at load; otherwise a clock time.
std::int64_t ReadTime(JsonReader& reader, const JsonNode& node, std::int64_t clock) {
  if (node.value().is_string()) {
    const auto& text = node.value().get_ref<const std::string&>();
    if (!text.empty() && text[0] == '+') {
      const bool digits =
          text.size() > 1 && text.size() <= 11 &&
          std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) {
        reader.Fail(node, "bad time \"" + text + "\" (write \"+5\" for 5 seconds after \"clock\")");
        return 0;
      }
      return clock + std::stoll(text.substr(1));
    }
  }
  return reader.Signed(node, 0, kMaxClock);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : ", ") + part;
  return joined;
}

// The keys a change sets, for its default description.
std::vector<std::string> KeysOf(const JsonNode& set) {
  std::vector<std::string> keys;
  if (!set.value().is_object()) return keys;
  for (const auto& item : set.value().items()) {
    if (item.key() != "comment") keys.push_back(item.key());
  }
  return keys;
}

UnitReplies ReadUnitChange(JsonReader& reader, const JsonNode& set) {
  std::vector<std::string_view> keys = kUnitReplyKeys;
  keys.push_back("predictsFailure");
  const JsonObject object(reader, set, keys);
  UnitReplies replies = ReadUnitReplies(object);
  object.Exclusive("logPage2F", "predictsFailure");
  if (auto predicts = object.Get("predictsFailure")) {
    replies.logPage2F = MakeLogPage2F(reader.Bool(*predicts) ? kPredictedFailureAsc : 0, 0);
  }
  return replies;
}

struct Selected {
  std::string what;  // for the description
  std::function<void(Machine&)> apply;
};

Selected UnitChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                    Machine& machine) {
  const JsonObject object(reader, selector, {"port", "pathId", "targetId", "lun"});
  std::uint8_t port = 0, pathId = 0, targetId = 0, lun = 0;
  object.ReadUnsigned("port", port);
  object.ReadUnsigned("pathId", pathId);
  object.ReadUnsigned("targetId", targetId);
  object.ReadUnsigned("lun", lun);
  const std::string what = "port " + std::to_string(port) + " path " + std::to_string(pathId) +
                           " target " + std::to_string(targetId) + " lun " + std::to_string(lun);
  if (!reader.failed() && !machine.FindUnit(port, pathId, targetId, lun)) {
    reader.Fail(selector, "no unit at " + what);
  }
  UnitReplies replies = ReadUnitChange(reader, set);
  return {what, [=](Machine& m) {
            if (Unit* unit = m.FindUnit(port, pathId, targetId, lun)) replies.ApplyTo(*unit);
          }};
}

Selected AspiTargetChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                          Machine& machine) {
  const JsonObject object(reader, selector, {"adapter", "targetId", "lun"});
  std::uint8_t adapter = 0, targetId = 0, lun = 0;
  object.ReadUnsigned("adapter", adapter);
  object.ReadUnsigned("targetId", targetId);
  object.ReadUnsigned("lun", lun);
  const std::string what = "ASPI adapter " + std::to_string(adapter) + " target " +
                           std::to_string(targetId) + " lun " + std::to_string(lun);
  const auto key = std::make_pair(targetId, lun);
  if (!reader.failed() && (adapter >= machine.aspi.adapters.size() ||
                           !machine.aspi.adapters[adapter].targets.count(key))) {
    reader.Fail(selector, "no " + what);
  }
  UnitReplies replies = ReadUnitChange(reader, set);
  return {what, [=](Machine& m) {
            if (adapter >= m.aspi.adapters.size()) return;
            auto& targets = m.aspi.adapters[adapter].targets;
            if (auto found = targets.find(key); found != targets.end()) {
              replies.ApplyTo(found->second.unit);
            }
          }};
}

Selected DriveChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                     Machine& machine) {
  const int number = static_cast<int>(reader.Unsigned(selector, 255));
  const std::string what = "drive " + std::to_string(number);
  if (!reader.failed() && !machine.drives.count(number)) reader.Fail(selector, "no " + what);
  const JsonObject object(reader, set, {"opens", "geometry", "rawGeometry"});
  std::optional<bool> opens;
  std::optional<std::optional<Geometry>> geometry;
  std::optional<std::optional<Bytes>> rawGeometry;
  if (auto node = object.Get("opens")) opens = reader.Bool(*node);
  if (auto node = object.Get("geometry")) {
    geometry = node->value().is_null() ? std::optional<Geometry>{} : ReadGeometry(reader, *node);
  }
  if (auto node = object.Get("rawGeometry")) {
    rawGeometry = node->value().is_null() ? std::optional<Bytes>{}
                                          : std::optional<Bytes>{reader.Hex(*node, kMaxReplyBytes)};
  }
  return {what, [=](Machine& m) {
            auto found = m.drives.find(number);
            if (found == m.drives.end()) return;
            if (opens) found->second.opens = *opens;
            if (geometry) found->second.geometry = *geometry;
            if (rawGeometry) found->second.rawGeometry = *rawGeometry;
          }};
}

Selected PortChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                    Machine& machine) {
  const int number = static_cast<int>(reader.Unsigned(selector, 255));
  const std::string what = "port " + std::to_string(number);
  if (!reader.failed() && !machine.ports.count(number)) reader.Fail(selector, "no " + what);
  const JsonObject object(reader, set, {"opens", "rawInquiryData", "alignmentMask"});
  std::optional<bool> opens;
  std::optional<std::optional<Bytes>> rawInquiryData;
  std::optional<std::uint32_t> alignmentMask;
  if (auto node = object.Get("opens")) opens = reader.Bool(*node);
  if (auto node = object.Get("rawInquiryData")) {
    rawInquiryData = node->value().is_null()
                         ? std::optional<Bytes>{}
                         : std::optional<Bytes>{reader.Hex(*node, kMaxReplyBytes)};
  }
  object.ReadUnsigned("alignmentMask", alignmentMask);
  return {what, [=](Machine& m) {
            auto found = m.ports.find(number);
            if (found == m.ports.end()) return;
            if (opens) found->second.opens = *opens;
            if (rawInquiryData) found->second.rawInquiryData = *rawInquiryData;
            if (alignmentMask) found->second.alignmentMask = *alignmentMask;
          }};
}

Selected VolumeChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                      Machine& machine) {
  const auto letter = ParseDriveLetter(reader.Text(selector, 2));
  if (!reader.failed() && !letter) reader.Fail(selector, "expected a drive letter such as \"C\"");
  const std::string what = "volume " + std::string(1, letter.value_or('?')) + ":";
  if (!reader.failed() && !machine.volumes.count(*letter)) reader.Fail(selector, "no " + what);
  const JsonObject object(reader, set, {"opens", "drive"});
  std::optional<bool> opens;
  std::optional<std::optional<int>> drive;
  if (auto node = object.Get("opens")) opens = reader.Bool(*node);
  if (auto node = object.Get("drive")) {
    drive = node->value().is_null() ? std::optional<int>{}
                                    : static_cast<int>(reader.Unsigned(*node, 255));
  }
  const char key = letter.value_or('?');
  return {what, [=](Machine& m) {
            auto found = m.volumes.find(key);
            if (found == m.volumes.end()) return;
            if (opens) found->second.opens = *opens;
            if (drive) found->second.drive = *drive;
          }};
}

using ChangeReader = Selected (*)(JsonReader&, const JsonNode&, const JsonNode&, Machine&);

struct SelectorKind {
  std::string_view key;
  ChangeReader read;
};

constexpr std::array<SelectorKind, 5> kSelectors = {{
    {"unit", UnitChange},
    {"drive", DriveChange},
    {"port", PortChange},
    {"volume", VolumeChange},
    {"aspiTarget", AspiTargetChange},
}};

}  // namespace

void ReadTimeline(JsonReader& reader, const JsonNode& node, Machine& machine) {
  std::vector<TimedChange> changes;
  for (const JsonNode& entry : reader.Elements(node, kMaxTimedChanges)) {
    const JsonObject object(
        reader, entry,
        {"at", "description", "set", "unit", "drive", "port", "volume", "aspiTarget"});
    TimedChange change;
    if (auto at = object.Require("at")) change.at = ReadTime(reader, *at, machine.clock);
    std::optional<JsonNode> selector;
    const SelectorKind* kind = nullptr;
    for (const SelectorKind& candidate : kSelectors) {
      auto found = object.Get(candidate.key);
      if (!found) continue;
      if (selector) {
        reader.FailAtKey(*found,
                         "a change names one of \"unit\", \"drive\", \"port\", "
                         "\"volume\" or \"aspiTarget\"");
      }
      selector = found;
      kind = &candidate;
    }
    if (!selector) {
      reader.Fail(entry, "missing key \"unit\", \"drive\", \"port\", \"volume\" or \"aspiTarget\"");
    }
    const auto set = object.Require("set");
    if (reader.failed()) break;
    Selected selected = kind->read(reader, *selector, *set, machine);
    change.apply = std::move(selected.apply);
    change.description = selected.what + ": " + Join(KeysOf(*set));
    object.ReadText("description", change.description, kMaxTextLength);
    changes.push_back(std::move(change));
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TimedChange& a, const TimedChange& b) { return a.at < b.at; });
  for (auto& change : changes) machine.timeline.push_back(std::move(change));
}

}  // namespace tlx::sim
