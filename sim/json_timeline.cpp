/*
 * Turns the timeline array of a machine file into timed edits. ReadTimeline finds the one selector
 * key in each entry and hands its value, with the "set" object, to the matching reader in
 * kSelectors. That reader checks the target against the machine and reads the new values into an
 * edit, which ReadTimeline wraps in a callback with a time and a description. The machine's clock
 * and devices must be filled in first, since "+N" times and target checks use them. No edit is
 * applied while reading, so one entry can't rely on what an earlier one changes.
 */
#include "json_timeline.h"

#include <algorithm>
#include <array>

#include "json_units.h"

namespace tlx::sim {

namespace {

// Must equal the constant of the same name in json_units.cpp, so that "predictsFailure" builds the
// same log page in a change as in a unit.
constexpr std::uint8_t kPredictedFailureAsc = 0x5D;

// "+N": N seconds after the machine's clock at load; otherwise a clock time.
std::int64_t ReadTime(JsonReader& reader, const JsonNode& node, std::int64_t clock) {
  if (node.value().is_string()) {
    const auto& text = node.value().get_ref<const std::string&>();
    if (!text.empty() && text[0] == '+') {
      // One to ten digits after the plus: "+3600" passes, while "+", "+-5" and "+1.5" do not. The
      // length limit also keeps std::stoll below from throwing on a number out of range.
      const bool digits =
          text.size() > 1 && text.size() <= 11 &&
          std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) {
        reader.Fail(node, "bad time \"" + text + "\" (write \"+5\" for 5 seconds after \"clock\")");
        return 0;
      }
      // With the clock at 1000, "+5" gives 1005.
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
  // items() on an array would yield its indexes as keys, so anything but an object gives an empty
  // list.
  if (!set.value().is_object()) return keys;
  for (const auto& item : set.value().items()) {
    if (item.key() != "comment") keys.push_back(item.key());
  }
  return keys;
}

// Reads the "set" object of a unit or ASPI target. On top of the usual reply keys it takes
// "predictsFailure", which writes the same field as "logPage2F"; hence the two exclude each other.
// False still sets a page, one with code 0, so a change can take back an earlier prediction.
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
  MachineEdit edit;
};

// The selector names something the machine has; checked before the change
// is read, so that the selector is what a problem points at.
void RequireTarget(JsonReader& reader, const JsonNode& selector, const MachineEdit& edit,
                   const Machine& machine) {
  // After a failure the edit may hold default numbers, and checking those would be pointless.
  if (reader.failed()) return;
  if (auto problem = EditProblem(edit, machine)) reader.Fail(selector, *problem);
}

Selected UnitChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                    const Machine& machine) {
  const JsonObject object(reader, selector, {"port", "pathId", "targetId", "lun"});
  UnitEdit edit;
  object.ReadUnsigned("port", edit.unit.port);
  object.ReadUnsigned("pathId", edit.unit.pathId);
  object.ReadUnsigned("targetId", edit.unit.targetId);
  object.ReadUnsigned("lun", edit.unit.lun);
  RequireTarget(reader, selector, edit, machine);
  edit.replies = ReadUnitChange(reader, set);
  return {edit.unit.Describe(), edit};
}

Selected AspiTargetChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                          const Machine& machine) {
  const JsonObject object(reader, selector, {"adapter", "targetId", "lun"});
  UnitEdit edit;
  // Marks the address as an ASPI one; the port field then carries the adapter number. There is no
  // "pathId" key here, so that field keeps its default.
  edit.unit.aspi = true;
  object.ReadUnsigned("adapter", edit.unit.port);
  object.ReadUnsigned("targetId", edit.unit.targetId);
  object.ReadUnsigned("lun", edit.unit.lun);
  RequireTarget(reader, selector, edit, machine);
  edit.replies = ReadUnitChange(reader, set);
  return {edit.unit.Describe(), edit};
}

// In "set", a missing key leaves its field of the edit untouched, while null assigns an empty
// optional. Keep the two cases apart when adding keys.
Selected DriveChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                     const Machine& machine) {
  DriveEdit edit;
  edit.drive = static_cast<int>(reader.Unsigned(selector, 255));
  RequireTarget(reader, selector, edit, machine);
  const JsonObject object(reader, set, {"opens", "geometry", "rawGeometry"});
  if (auto node = object.Get("opens")) edit.opens = reader.Bool(*node);
  if (auto node = object.Get("geometry")) {
    edit.geometry =
        node->value().is_null() ? std::optional<Geometry>{} : ReadGeometry(reader, *node);
  }
  if (auto node = object.Get("rawGeometry")) {
    edit.rawGeometry = node->value().is_null()
                           ? std::optional<Bytes>{}
                           : std::optional<Bytes>{reader.Hex(*node, kMaxReplyBytes)};
  }
  return {"drive " + std::to_string(edit.drive), edit};
}

Selected PortChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                    const Machine& machine) {
  PortEdit edit;
  edit.port = static_cast<int>(reader.Unsigned(selector, 255));
  RequireTarget(reader, selector, edit, machine);
  const JsonObject object(reader, set, {"opens", "rawInquiryData", "alignmentMask"});
  if (auto node = object.Get("opens")) edit.opens = reader.Bool(*node);
  if (auto node = object.Get("rawInquiryData")) {
    edit.rawInquiryData = node->value().is_null()
                              ? std::optional<Bytes>{}
                              : std::optional<Bytes>{reader.Hex(*node, kMaxReplyBytes)};
  }
  object.ReadUnsigned("alignmentMask", edit.alignmentMask);
  return {"port " + std::to_string(edit.port), edit};
}

Selected VolumeChange(JsonReader& reader, const JsonNode& selector, const JsonNode& set,
                      const Machine& machine) {
  const auto letter = ParseDriveLetter(reader.Text(selector, 2));
  if (!reader.failed() && !letter) reader.Fail(selector, "expected a drive letter such as \"C\"");
  VolumeEdit edit;
  // The '?' is used only when the reader has already failed, so RequireTarget returns before it
  // looks for such a volume.
  edit.letter = letter.value_or('?');
  RequireTarget(reader, selector, edit, machine);
  const JsonObject object(reader, set, {"opens", "drive"});
  if (auto node = object.Get("opens")) edit.opens = reader.Bool(*node);
  if (auto node = object.Get("drive")) {
    edit.drive = node->value().is_null() ? std::optional<int>{}
                                         : static_cast<int>(reader.Unsigned(*node, 255));
    // The first check ran before the drive was known. This one sees the whole edit, and since the
    // letter has passed by now, a problem is reported at the drive value.
    if (!reader.failed() && EditProblem(edit, machine)) {
      reader.Fail(*node, *EditProblem(edit, machine));
    }
  }
  return {"volume " + std::string(1, edit.letter) + ":", edit};
}

using ChangeReader = Selected (*)(JsonReader&, const JsonNode&, const JsonNode&, const Machine&);

struct SelectorKind {
  std::string_view key;
  ChangeReader read;
};

// A new kind of target needs a row here, a larger array size, its key in the list ReadTimeline
// gives to JsonObject, and a mention in both error messages there.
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
      // With two selectors the problem is placed at the one later in kSelectors, not later in the
      // text: "unit" and "port" together fail at "port".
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
    // Must come before the next line: a missing selector or "set" has been reported by now, and
    // going on would dereference an empty optional or a null kind.
    if (reader.failed()) break;
    Selected selected = kind->read(reader, *selector, *set, machine);
    // The callback owns its edit, so it doesn't depend on the parsed JSON or on this loop, and it
    // gets the machine to change when it is called.
    change.apply = [edit = std::move(selected.edit)](Machine& m) { ApplyEdit(edit, m); };
    change.description = selected.what + ": " + Join(KeysOf(*set));
    // Replaces the default, such as "drive 0: opens, geometry", only when the entry has a
    // description.
    object.ReadText("description", change.description, kMaxTextLength);
    changes.push_back(std::move(change));
  }
  // Only the new changes are sorted; entries already in the timeline stay in front of them. After
  // a failure the changes gathered so far are still appended, so the caller has to check failed()
  // before it uses the machine.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TimedChange& a, const TimedChange& b) { return a.at < b.at; });
  for (auto& change : changes) machine.timeline.push_back(std::move(change));
}

}  // namespace tlx::sim
