#include "json_parse.h"

#include <utility>
#include <vector>

namespace tlx::sim {

namespace {

// Builds the document from the parser's events. Every failure the parser
// meets arrives at parse_error with a position, including numbers too large
// for a double, which the parser's own exceptions report without one.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentBuilder(Json& root) : root_(root) {}

  const std::optional<JsonParseFailure>& failure() const { return failure_; }

  bool null() override { return Add(nullptr) != nullptr; }
  bool boolean(bool value) override { return Add(value) != nullptr; }
  bool number_integer(number_integer_t value) override { return Add(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return Add(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override {
    return Add(value) != nullptr;
  }
  bool string(string_t& value) override { return Add(std::move(value)) != nullptr; }
  bool binary(binary_t& value) override { return Add(Json::binary(std::move(value))) != nullptr; }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool key(string_t& value) override {
    key_ = std::move(value);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const Json::exception& error) override {
    failure_ = JsonParseFailure{position > 0 ? position - 1 : 0, Message(error.what())};
    return false;
  }

 private:
  // "[json.exception.parse_error.101] parse error at line 1, column 2: what"
  // -> "what"; "[json.exception.out_of_range.406] what" -> "what".
  static std::string Message(const std::string& what) {
    std::string message = what;
    if (!message.empty() && message[0] == '[') {
      const std::size_t end = message.find("] ");
      if (end != std::string::npos) message.erase(0, end + 2);
    }
    if (message.rfind("parse error", 0) == 0) {
      const std::size_t colon = message.find(": ");
      if (colon != std::string::npos) message.erase(0, colon + 2);
    }
    return message;
  }

  template <typename Value>
  Json* Add(Value&& value) {
    if (stack_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(Json(std::forward<Value>(value)));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = Json(std::forward<Value>(value));
    return &slot;
  }

  // A container's parent does not grow while the container is open, so the
  // pointers on the stack stay valid.
  bool Open(Json container) {
    Json* added = Add(std::move(container));
    stack_.push_back(added);
    return true;
  }

  bool Close() {
    if (!stack_.empty()) stack_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> stack_;
  std::string key_;
  std::optional<JsonParseFailure> failure_;
};

}  // namespace

std::optional<JsonParseFailure> ParseJson(const std::string& text, Json& document) {
  DocumentBuilder builder(document);
  const bool parsed = Json::sax_parse(text, &builder);
  if (builder.failure()) return builder.failure();
  if (!parsed) return JsonParseFailure{text.size(), "not JSON"};
  return std::nullopt;
}

}  // namespace tlx::sim
