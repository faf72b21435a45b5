/*
 * Reads typed values out of a parsed JSON document and records what is wrong, together with the
 * path to it. A JsonNode carries the path that led to its value, in the form FindJsonLocation
 * takes: keys, and array indexes in decimal. JsonReader checks types and ranges and keeps just the
 * first problem; a failed read returns false, zero or something empty, so callers can read on and
 * test failed() afterwards. JsonObject refuses unknown keys when it is built, and its lookups find
 * nothing once the reader has failed.
 */
#include "json_reader.h"

#include <algorithm>
#include <cstdio>

namespace tlx::sim {

namespace {

// Gives -1 for a character that is no hex digit; the checks below test for a negative result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Quoted(const std::string& text) {
  constexpr std::size_t kShown = 40;
  // Cuts long input to 40 bytes, so that a message stays short.
  std::string shown = text.size() > kShown ? text.substr(0, kShown) + "..." : text;
  return "\"" + shown + "\"";
}

std::string CharName(char c) {
  // Converted first because char may be signed: a byte such as 0xC3 would otherwise be negative
  // and print with extra digits.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

// A "comment": a string or an array of strings.
bool IsText(const Json& value) {
  const auto isString = [](const Json& v) { return v.is_string(); };
  return value.is_string() ||
         (value.is_array() && std::all_of(value.begin(), value.end(), isString));
}

std::string RangeText(std::int64_t min, std::uint64_t max) {
  return "(" + std::to_string(min) + " to " + std::to_string(max) + ")";
}

}  // namespace

JsonNode JsonNode::Child(std::string token, const Json& value) const {
  // The path is copied, so siblings made from the same parent do not affect each other.
  std::vector<std::string> path = path_;
  path.push_back(std::move(token));
  return JsonNode(value, std::move(path));
}

void JsonReader::Fail(const JsonNode& node, std::string message) {
  // A later problem is often a result of the first one, so it must not replace it.
  if (!problem_) problem_ = JsonProblem{node.path(), false, std::move(message)};
}

void JsonReader::FailAtKey(const JsonNode& node, std::string message) {
  if (!problem_) problem_ = JsonProblem{node.path(), true, std::move(message)};
}

bool JsonReader::Bool(const JsonNode& node) {
  if (!node.value().is_boolean()) {
    Fail(node, "expected true or false");
    return false;
  }
  return node.value().get<bool>();
}

std::uint64_t JsonReader::Unsigned(const JsonNode& node, std::uint64_t max) {
  const Json& value = node.value();
  // The parser stores a number without a minus sign as unsigned, and is_number_integer() is true
  // for both kinds, so this test has to come first.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= max) return number;
    Fail(node, std::to_string(number) + " is out of range " + RangeText(0, max));
    return 0;
  }
  if (value.is_number_integer()) {
    Fail(node, std::to_string(value.get<std::int64_t>()) + " is out of range " + RangeText(0, max));
    return 0;
  }
  // A number with a fraction or an exponent ends up here too, so 1.0 is refused.
  if (!value.is_string()) {
    Fail(node, "expected an integer");
    return 0;
  }
  const auto& text = value.get_ref<const std::string&>();
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  // 18 characters are the prefix and 16 digits, exactly 64 bits, so the shifts below lose nothing.
  if (!prefixed || text.size() > 18 ||
      !std::all_of(text.begin() + 2, text.end(), [](char c) { return HexDigit(c) >= 0; })) {
    Fail(node, "bad hex number " + Quoted(text) + " (write it as \"0x1F0\" or as an integer)");
    return 0;
  }
  std::uint64_t number = 0;
  // "0x1F0" goes through 1, 31 and 496.
  for (std::size_t i = 2; i < text.size(); ++i) number = (number << 4) | HexDigit(text[i]);
  if (number <= max) return number;
  Fail(node, text + " is out of range " + RangeText(0, max));
  return 0;
}

std::int64_t JsonReader::Signed(const JsonNode& node, std::int64_t min, std::int64_t max) {
  const Json& value = node.value();
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const auto number = value.get<std::int64_t>();
    if (number >= min && number <= max) return number;
    Fail(node, std::to_string(number) + " is out of range " +
                   RangeText(min, static_cast<std::uint64_t>(max)));
    return 0;
  }
  // Non-negative numbers and hex strings.
  JsonReader inner;
  const std::uint64_t number = inner.Unsigned(node, static_cast<std::uint64_t>(max));
  if (inner.failed()) {
    Fail(node, inner.problem()->message);
    return 0;
  }
  // The number is at most `max`, so it fits the signed type. This check matters for ranges that
  // start above zero: with min 1, a 0 passes Unsigned and is refused here.
  if (static_cast<std::int64_t>(number) < min) {
    Fail(node, std::to_string(number) + " is out of range " +
                   RangeText(min, static_cast<std::uint64_t>(max)));
    return 0;
  }
  return static_cast<std::int64_t>(number);
}

std::string JsonReader::Text(const JsonNode& node, std::size_t maxLength) {
  if (!node.value().is_string()) {
    Fail(node, "expected a string");
    return {};
  }
  const auto& text = node.value().get_ref<const std::string&>();
  // The length is measured in bytes, so a character outside ASCII counts more than once.
  if (text.size() > maxLength) {
    Fail(node, "more than " + std::to_string(maxLength) + " characters");
    return {};
  }
  return text;
}

Bytes JsonReader::Hex(const JsonNode& node, std::size_t maxBytes) {
  Bytes bytes;
  if (node.value().is_string()) {
    HexString(node, bytes, maxBytes);
  } else if (node.value().is_array()) {
    // maxBytes limits the number of strings as well as the bytes they add up to, so a long array
    // of empty strings is refused too.
    for (const JsonNode& part : Elements(node, maxBytes)) {
      if (!part.value().is_string()) {
        Fail(part, "expected a hex string");
        break;
      }
      HexString(part, bytes, maxBytes);
      if (failed()) break;
    }
  } else {
    Fail(node, "expected a hex string or an array of hex strings");
  }
  // Drops what was decoded before the bad part, so callers never get half a value.
  if (failed()) bytes.clear();
  return bytes;
}

void JsonReader::HexString(const JsonNode& node, Bytes& out, std::size_t maxBytes) {
  const auto& text = node.value().get_ref<const std::string&>();
  // A # starts a remark that runs to the end of the string. Without one, find() gives npos and
  // min() picks the size.
  const std::size_t end = std::min(text.find('#'), text.size());
  std::size_t i = 0;
  while (i < end) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    const std::size_t groupStart = i;
    while (i < end && !IsBlank(text[i])) {
      if (HexDigit(text[i]) < 0) {
        Fail(node, "bad hex digit " + CharName(text[i]) + " in " + Quoted(text));
        return;
      }
      ++i;
    }
    // Blanks may separate bytes but not split one: "12 00A0" gives three bytes, while "1 2" is
    // refused at its first group.
    if ((i - groupStart) % 2 != 0) {
      Fail(node, "odd number of hex digits in " + Quoted(text.substr(groupStart, i - groupStart)));
      return;
    }
    for (std::size_t j = groupStart; j < i; j += 2) {
      // `out` may already hold bytes from earlier strings of an array, so the limit covers them
      // all together.
      if (out.size() == maxBytes) {
        Fail(node, "more than " + std::to_string(maxBytes) + " bytes");
        return;
      }
      out.push_back(static_cast<std::uint8_t>(HexDigit(text[j]) << 4 | HexDigit(text[j + 1])));
    }
  }
}

std::vector<JsonNode> JsonReader::Elements(const JsonNode& node, std::size_t maxCount) {
  std::vector<JsonNode> elements;
  if (!node.value().is_array()) {
    Fail(node, "expected an array");
    return elements;
  }
  // Checked before any node is built, so an oversized array costs no copies of the path.
  if (node.value().size() > maxCount) {
    Fail(node, "more than " + std::to_string(maxCount) + " entries");
    return elements;
  }
  elements.reserve(node.value().size());
  std::size_t index = 0;
  for (const Json& element : node.value()) {
    elements.push_back(node.Child(std::to_string(index++), element));
  }
  return elements;
}

std::vector<JsonNode> JsonReader::Members(const JsonNode& node, std::size_t maxCount) {
  std::vector<JsonNode> members;
  if (!node.value().is_object()) {
    Fail(node, "expected an object");
    return members;
  }
  // The limit counts a "comment" as well, although it is left out below.
  if (node.value().size() > maxCount) {
    Fail(node, "more than " + std::to_string(maxCount) + " entries");
    return members;
  }
  members.reserve(node.value().size());
  for (const auto& [key, value] : node.value().items()) {
    // A "comment" that is not text is kept as an ordinary member, for the caller to judge.
    if (key != "comment" || !IsText(value)) members.push_back(node.Child(key, value));
  }
  return members;
}

JsonObject::JsonObject(JsonReader& reader, JsonNode node, std::vector<std::string_view> keys)
    : reader_(reader), node_(std::move(node)), isObject_(node_.value().is_object()) {
  // isObject_ is set from node_, not from the moved parameter, so node_ must be declared before it
  // in the class.
  if (!isObject_) {
    reader_.Fail(node_, "expected an object");
    return;
  }
  for (const auto& [key, value] : node_.value().items()) {
    const JsonNode child = node_.Child(key, value);
    // Allowed in any object without being listed in `keys`, but it has to be text.
    if (key == "comment") {
      if (!IsText(value)) reader_.Fail(child, "expected a string or an array of strings");
    } else if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      reader_.FailAtKey(child, "unknown key " + Quoted(key));
    }
  }
}

std::optional<JsonNode> JsonObject::Get(std::string_view key) const {
  // After a failure the Read functions therefore leave their outputs as they were.
  if (!isObject_ || reader_.failed()) return std::nullopt;
  const auto found = node_.value().find(std::string(key));
  if (found == node_.value().end()) return std::nullopt;
  return node_.Child(std::string(key), *found);
}

std::optional<JsonNode> JsonObject::GetValue(std::string_view key) const {
  auto child = Get(key);
  // Treats an explicit null like a missing key, which Get does not.
  if (child && child->value().is_null()) return std::nullopt;
  return child;
}

std::optional<JsonNode> JsonObject::Require(std::string_view key) const {
  auto child = Get(key);
  // A key whose value is null counts as present. If the reader had failed before, Get finds
  // nothing and Fail keeps the earlier problem.
  if (!child && isObject_) reader_.Fail(node_, "missing key " + Quoted(std::string(key)));
  return child;
}

void JsonObject::Exclusive(std::string_view first, std::string_view second) const {
  if (Has(first) && Has(second)) {
    reader_.FailAtKey(*Get(second), "give either " + Quoted(std::string(first)) + " or " +
                                        Quoted(std::string(second)) + ", not both");
  }
}

void JsonObject::ReadBool(std::string_view key, bool& out) const {
  // A missing key leaves `out` alone, so the caller's default stands; a value of the wrong type
  // sets it to false and records the problem.
  if (auto child = Get(key)) out = reader_.Bool(*child);
}

void JsonObject::ReadText(std::string_view key, std::string& out, std::size_t maxLength) const {
  if (auto child = Get(key)) out = reader_.Text(*child, maxLength);
}

void JsonObject::ReadText(std::string_view key, std::optional<std::string>& out,
                          std::size_t maxLength) const {
  // A null is refused by Text here, unlike in ReadHex.
  if (auto child = Get(key)) out = reader_.Text(*child, maxLength);
}

void JsonObject::ReadHex(std::string_view key, std::optional<Bytes>& out,
                         std::size_t maxBytes) const {
  if (auto child = Get(key)) {
    // Three cases differ: a missing key keeps the default, a null clears it, and anything else has
    // to be valid hex.
    if (child->value().is_null()) {
      out.reset();
    } else {
      out = reader_.Hex(*child, maxBytes);
    }
  }
}

}  // namespace tlx::sim
