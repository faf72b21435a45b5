#include "capture_redact.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trace_lines.h"

namespace tlx::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Replies shorter than this are replaced only where the serial number page
// puts them: a few bytes would also match bytes of unrelated structures.
constexpr std::size_t kShortestSearched = 4;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a string in the form the capture writes ("12 00 24"); none
// for any other string.
std::optional<Bytes> ParseHex(const std::string& text) {
  Bytes bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 1 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    i += 2;
    if (i < text.size() && text[i++] != ' ') return std::nullopt;
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

bool Blank(std::uint8_t byte) {
  return byte == ' ' || byte == 0;
}

// The serial number a page 0x80 reply carries, without its padding: where
// it starts in the reply and its bytes.
std::optional<std::pair<std::size_t, Bytes>> SerialOfPage(const Bytes& page) {
  if (page.size() <= 4) return std::nullopt;
  const std::size_t end = std::min<std::size_t>(page.size(), 4 + std::size_t{page[3]});
  std::size_t first = 4, last = end;
  while (first < last && Blank(page[first])) ++first;
  while (last > first && Blank(page[last - 1])) --last;
  if (first == last) return std::nullopt;
  return std::make_pair(first, Bytes(page.begin() + static_cast<long>(first),
                                     page.begin() + static_cast<long>(last)));
}

// "R0001", "R0002", ...: as long as the serial, digits to the end.
Bytes StandIn(std::size_t index, std::size_t length) {
  std::string text = std::to_string(index);
  if (text.size() + 1 < length) text.insert(0, length - 1 - text.size(), '0');
  text.insert(0, "R");
  text.resize(length, 'R');
  return Bytes(text.begin(), text.end());
}

void ReplaceAll(Bytes& bytes, const Bytes& from, const Bytes& to) {
  if (from.empty()) return;
  auto at = bytes.begin();
  while ((at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end()) {
    std::copy(to.begin(), to.end(), at);
    at += static_cast<long>(from.size());
  }
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

class Redaction {
 public:
  // Every serial number page under `node`: its serial gets its stand-in.
  void CollectPages(Json& node) {
    if (node.is_object()) {
      for (auto& [key, value] : node.items()) {
        if (key == "serialNumberPage" && value.is_string()) {
          RedactPage(value);
        } else {
          CollectPages(value);
        }
      }
    } else if (node.is_array()) {
      for (Json& element : node) CollectPages(element);
    }
  }

  // The serials wherever else they appear: bytes in hex strings, text in the
  // answers.
  void ReplaceEverywhere(Json& node, bool answers) {
    if (node.is_object() || node.is_array()) {
      for (Json& value : node) ReplaceEverywhere(value, answers);
      return;
    }
    if (!node.is_string()) return;
    std::string text = node.get<std::string>();
    if (answers) {
      for (const auto& [serial, standIn] : standIns_) {
        ReplaceAll(text, std::string(serial.begin(), serial.end()),
                   std::string(standIn.begin(), standIn.end()));
      }
      node = text;
      return;
    }
    std::optional<Bytes> bytes = ParseHex(text);
    if (!bytes) return;
    for (const auto& [serial, standIn] : standIns_) {
      if (serial.size() >= kShortestSearched) ReplaceAll(*bytes, serial, standIn);
    }
    node = record::Hex(*bytes);
  }

  std::size_t Count() const { return standIns_.size(); }

 private:
  void RedactPage(Json& value) {
    std::optional<Bytes> page = ParseHex(value.get<std::string>());
    if (!page) return;
    const auto serial = SerialOfPage(*page);
    if (!serial) return;
    auto found = standIns_.find(serial->second);
    if (found == standIns_.end()) {
      found =
          standIns_.emplace(serial->second, StandIn(standIns_.size() + 1, serial->second.size()))
              .first;
    }
    std::copy(found->second.begin(), found->second.end(),
              page->begin() + static_cast<long>(serial->first));
    value = record::Hex(*page);
  }

  std::map<Bytes, Bytes> standIns_;
};

}  // namespace

std::size_t RedactSerialNumbers(Json& machine) {
  Redaction redaction;
  redaction.CollectPages(machine);
  for (auto& [key, value] : machine.items()) redaction.ReplaceEverywhere(value, key == "capture");
  return redaction.Count();
}

}  // namespace tlx::tool
