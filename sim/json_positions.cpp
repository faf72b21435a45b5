/*
 * Walks JSON text byte by byte to turn offsets into lines and columns, to find nesting that goes
 * too deep, and to find repeated keys or the value a path leads to. The last two searches share
 * Scanner, a cursor that steps over the blanks after each token, so its callers can test for the
 * next punctuation mark directly. FindDeepNesting keeps its own state and accepts broken text; it
 * belongs before the search for repeated keys, which recurses once per level of nesting. Offsets
 * count from the start of the whole text, a byte order mark included.
 */
#include "json_positions.h"

#include <set>

namespace tlx::sim {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lead byte carries the top bits and each following byte six more. For example 0xE9 takes the
// second branch: 0xC0 | 3 gives 0xC3, and 0x80 | 0x29 gives 0xA9.
void AppendUtf8(std::string& out, unsigned long codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// A cursor over JSON text the parser has accepted. Every step still checks
// the end of the text and fails instead of reading past it.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {
    // The mark is stepped over rather than cut off the view, so pos() still matches offsets in the
    // caller's text.
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) pos_ = kByteOrderMark.size();
    SkipSpace();
  }

  std::size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The zero byte stands for the end of the text, which lets Take and SkipValue compare without a
  // separate end check.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
  }

  // Consumes `c` and the blanks after it.
  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    SkipSpace();
    return true;
  }

  // Reads a string literal, decoding its escapes into `out` when given.
  bool ReadString(std::string* out) {
    if (Peek() != '"') return false;
    ++pos_;
    while (!AtEnd()) {
      const char c = text_[pos_++];
      if (c == '"') {
        SkipSpace();
        return true;
      }
      if (c != '\\') {
        if (out) *out += c;
        continue;
      }
      if (AtEnd()) return false;
      const char escape = text_[pos_++];
      switch (escape) {
        case 'b':
          Append(out, '\b');
          break;
        case 'f':
          Append(out, '\f');
          break;
        case 'n':
          Append(out, '\n');
          break;
        case 'r':
          Append(out, '\r');
          break;
        case 't':
          Append(out, '\t');
          break;
        case 'u': {
          unsigned long codePoint = 0;
          if (!ReadHex4(codePoint)) return false;
          if (codePoint >= 0xD800 && codePoint <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            unsigned long low = 0;
            if (!ReadHex4(low)) return false;
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
          }
          if (out) AppendUtf8(*out, codePoint);
          break;
        }
        default:
          // The escapes left over stand for the escaped character itself.
          Append(out, escape);
          break;  // \" \\ \/
      }
    }
    return false;
  }

  // Steps over one value and the blanks after it.
  bool SkipValue() {
    switch (Peek()) {
      case '"':
        return ReadString(nullptr);
      case '{':
      case '[':
        return SkipContainer();
      case '\0':
        return false;
      default:
        // A number, true, false or null has no closing mark of its own, so it runs up to a blank,
        // a comma or a closing bracket, which stays for the caller.
        while (!AtEnd() && !IsSpace(text_[pos_]) && text_[pos_] != ',' && text_[pos_] != ']' &&
               text_[pos_] != '}') {
          ++pos_;
        }
        SkipSpace();
        return true;
    }
  }

 private:
  static void Append(std::string* out, char c) {
    if (out) *out += c;
  }

  bool ReadHex4(unsigned long& value) {
    // pos_ never passes the size, so the subtraction cannot wrap around.
    if (text_.size() - pos_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexValue(text_[pos_++]);
      if (digit < 0) return false;
      // Digits are shifted into what `value` already holds, so callers must pass it in as 0.
      value = (value << 4) | static_cast<unsigned long>(digit);
    }
    return true;
  }

  // Without recursion: inside a container only the brackets count.
  bool SkipContainer() {
    int depth = 0;
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '"') {
        // A string is read whole, because brackets inside it must not change the depth.
        if (!ReadString(nullptr)) return false;
        continue;
      }
      ++pos_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // The first byte read is the opening bracket, so depth returns to 0 only at the bracket
        // that closes this container.
        if (--depth == 0) {
          SkipSpace();
          return true;
        }
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Looks for a repeated key in the value at the scanner, and in everything in it.
std::optional<DuplicateKey> DuplicateIn(Scanner& scanner, int depth) {
  if (depth > 256) {  // deeper than the loader ever lets through
    // The value is still stepped over, so the caller can go on with the comma after it.
    scanner.SkipValue();
    return std::nullopt;
  }
  if (scanner.Take('[')) {
    if (scanner.Take(']')) return std::nullopt;
    do {
      if (auto found = DuplicateIn(scanner, depth + 1)) return found;
    } while (scanner.Take(','));
    return std::nullopt;
  }
  if (!scanner.Take('{')) {
    scanner.SkipValue();
    return std::nullopt;
  }
  if (scanner.Take('}')) return std::nullopt;
  std::set<std::string> keys;
  do {
    // Taken before ReadString moves the cursor, so a repeat is reported at its opening quote.
    const std::size_t keyOffset = scanner.pos();
    std::string key;
    if (!scanner.ReadString(&key) || !scanner.Take(':')) return std::nullopt;
    if (!keys.insert(key).second) return DuplicateKey{keyOffset, key};
    if (auto found = DuplicateIn(scanner, depth + 1)) return found;
  } while (scanner.Take(','));
  return std::nullopt;
}

bool ParseIndex(const std::string& token, std::size_t& index) {
  // Nine digits give at most 999999999, so the sum below cannot overflow even a 32-bit size.
  if (token.empty() || token.size() > 9) return false;
  index = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

}  // namespace

TextPosition PositionOf(std::string_view text, std::size_t offset) {
  TextPosition position;
  const std::size_t end = offset < text.size() ? offset : text.size();
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      lineStart = i + 1;
    }
  }
  position.column = static_cast<int>(offset - lineStart) + 1;
  return position;
}

std::optional<std::size_t> FindDeepNesting(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With maxDepth 1 the text "[[" gives 1, the offset of the second bracket.
      if (++depth > maxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

std::optional<DuplicateKey> FindDuplicateKey(std::string_view text) {
  Scanner scanner(text);
  return DuplicateIn(scanner, 0);
}

std::optional<JsonLocation> FindJsonLocation(std::string_view text,
                                             const std::vector<std::string>& path) {
  Scanner scanner(text);
  // An empty path returns this: the root value, after any byte order mark and blanks.
  JsonLocation location{scanner.pos(), std::nullopt};
  for (const std::string& token : path) {
    if (scanner.Take('{')) {
      if (scanner.Peek() == '}') return std::nullopt;
      bool found = false;
      do {
        const std::size_t keyOffset = scanner.pos();
        std::string key;
        if (!scanner.ReadString(&key) || !scanner.Take(':')) return std::nullopt;
        if (key == token) {
          // The cursor now stands on the member's value, where the next token continues. In {"a":
          // [5, 7]} the path a, 1 first gives value 6 and key 1, then value 10 with no key.
          location = {scanner.pos(), keyOffset};
          found = true;
          break;
        }
        if (!scanner.SkipValue()) return std::nullopt;
      } while (scanner.Take(','));
      if (!found) return std::nullopt;
    } else if (scanner.Take('[')) {
      std::size_t index = 0;
      if (!ParseIndex(token, index) || scanner.Peek() == ']') return std::nullopt;
      for (std::size_t i = 0; i < index; ++i) {
        // An index past the last element fails here, because no comma follows that element.
        if (!scanner.SkipValue() || !scanner.Take(',')) return std::nullopt;
      }
      location = {scanner.pos(), std::nullopt};
    } else {
      return std::nullopt;
    }
  }
  return location;
}

}  // namespace tlx::sim
