// Typed reads from a parsed JSON document for the machine-file loader. Each
// value is reached through a JsonNode that knows its way from the root, so a
// wrong value can be located in the text afterwards (json_positions.h). The
// reader keeps the first problem it meets; reads after it return defaults,
// so a loader reads straight through and checks `failed()` at the end.
#ifndef TLXSCAN_SIM_JSON_READER_H
#define TLXSCAN_SIM_JSON_READER_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"

namespace tlx::sim {

// Objects keep their keys in text order, so problems are met in text order.
using Json = nlohmann::ordered_json;

class JsonNode {
 public:
  explicit JsonNode(const Json& value, std::vector<std::string> path = {})
      : value_(&value), path_(std::move(path)) {}

  const Json& value() const { return *value_; }
  // Object keys and decimal array indexes from the root to this value.
  const std::vector<std::string>& path() const { return path_; }
  JsonNode Child(std::string token, const Json& value) const;

 private:
  const Json* value_;  // owned by the parsed document
  std::vector<std::string> path_;
};

struct JsonProblem {
  std::vector<std::string> path;
  bool atKey = false;  // the key naming the value is at fault, not the value
  std::string message;
};

class JsonReader {
 public:
  bool failed() const { return problem_.has_value(); }
  const std::optional<JsonProblem>& problem() const { return problem_; }
  void Fail(const JsonNode& node, std::string message);
  void FailAtKey(const JsonNode& node, std::string message);

  bool Bool(const JsonNode& node);
  // A JSON integer, or a string "0x..." of up to 16 hex digits.
  std::uint64_t Unsigned(const JsonNode& node, std::uint64_t max);
  std::int64_t Signed(const JsonNode& node, std::int64_t min, std::int64_t max);
  std::string Text(const JsonNode& node, std::size_t maxLength);
  // A string of hex byte groups ("12 00 0a", "1200 0A"), or an array of such
  // strings that are joined; in each string "#" starts a comment.
  Bytes Hex(const JsonNode& node, std::size_t maxBytes);
  std::vector<JsonNode> Elements(const JsonNode& node, std::size_t maxCount);
  // The members of an object keyed by name, without a "comment" that is text.
  std::vector<JsonNode> Members(const JsonNode& node, std::size_t maxCount);

 private:
  void HexString(const JsonNode& node, Bytes& out, std::size_t maxBytes);

  std::optional<JsonProblem> problem_;
};

// One JSON object whose keys are read by name. A key that is not listed is
// an error; so is a missing key that is required. Every object may also
// carry a "comment": a string or an array of strings, ignored.
class JsonObject {
 public:
  JsonObject(JsonReader& reader, JsonNode node, std::vector<std::string_view> keys);

  const JsonNode& node() const { return node_; }
  JsonReader& reader() const { return reader_; }

  bool Has(std::string_view key) const { return Get(key).has_value(); }
  std::optional<JsonNode> Get(std::string_view key) const;
  // A key that is there and not null.
  std::optional<JsonNode> GetValue(std::string_view key) const;
  std::optional<JsonNode> Require(std::string_view key) const;
  // Fails at `second` when both keys are there.
  void Exclusive(std::string_view first, std::string_view second) const;

  // Each Read sets `out` only when the key is there.
  void ReadBool(std::string_view key, bool& out) const;
  void ReadText(std::string_view key, std::string& out, std::size_t maxLength) const;
  void ReadText(std::string_view key, std::optional<std::string>& out, std::size_t maxLength) const;
  // null leaves `out` empty.
  void ReadHex(std::string_view key, std::optional<Bytes>& out, std::size_t maxBytes) const;

  template <typename T>
  void ReadUnsigned(std::string_view key, T& out, T max = std::numeric_limits<T>::max()) const {
    if (auto child = Get(key)) out = static_cast<T>(reader_.Unsigned(*child, max));
  }
  template <typename T>
  void ReadUnsigned(std::string_view key, std::optional<T>& out,
                    T max = std::numeric_limits<T>::max()) const {
    if (auto child = Get(key)) out = static_cast<T>(reader_.Unsigned(*child, max));
  }

 private:
  JsonReader& reader_;
  JsonNode node_;
  bool isObject_ = false;
};

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_JSON_READER_H
