/*
 * Turns the text of a scenario into typed steps, or into the first problem found. ParseScript cuts
 * the text into lines, SplitWords cuts a line into words that remember their columns, and a
 * LineParser made for that one line turns the words into an action. A Failure carries a column and
 * a message up from these two, and ParseScript adds the path and line. Machine edits are only
 * built here, not applied.
 */
#include "replay_script.h"

#include "numbers.h"
#include "text_escape.h"

namespace tlx::tool {
namespace {

constexpr std::int64_t kMaxClock = 0xFFFFFFFFLL * 4;  // far beyond any 32-bit clock value

struct Failure {
  int column;
  std::string message;
};

// Splits a line into words: blanks separate them, a word that starts with
// '"' runs to the next '"' (no escapes, so registry paths keep their
// backslashes), and '#' at the start of a word begins a comment.
bool SplitWords(const std::string& line, std::vector<ScriptWord>* words, std::size_t* end,
                Failure* failure) {
  std::size_t at = 0;
  *end = line.size();
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    // Reached only at the start of a word, so a '#' inside one, as in a#b, or between quotes stays
    // text.
    if (c == '#') {
      *end = at;
      break;
    }
    const int column = static_cast<int>(at) + 1;
    if (c == '"') {
      // The text leaves out both quotes, so "" gives an empty word, while the column is that of
      // the opening quote. No blank is needed after the closing quote: "a"b yields the two words a
      // and b.
      const std::size_t close = line.find('"', at + 1);
      if (close == std::string::npos) {
        *failure = {column, "this quoted word has no closing '\"'"};
        return false;
      }
      words->push_back({line.substr(at + 1, close - at - 1), column});
      at = close + 1;
      continue;
    }
    const std::size_t stop = line.find_first_of(" \t\r", at);
    const std::size_t last = stop == std::string::npos ? line.size() : stop;
    words->push_back({line.substr(at, last - at), column});
    at = last;
  }
  // Trims the blanks before a comment or the line's end, the '\r' of a CRLF file included. For
  // "clock 5 # start", *end goes from 8 to 7.
  while (*end > 0 && (line[*end - 1] == ' ' || line[*end - 1] == '\t' || line[*end - 1] == '\r')) {
    --*end;
  }
  return true;
}

// Parses the words of one line. The methods return false once they have filled the failure, so
// calls chained with && and || report the first problem. The readers of single words index words_
// without a bounds check, so the number of words is checked before they run.
class LineParser {
 public:
  LineParser(std::vector<ScriptWord> words, int lineEnd)
      : words_(std::move(words)), lineEnd_(lineEnd) {}

  // Needs at least one word, which ParseScript ensures by skipping empty lines. On false the step
  // may be half filled, and the caller drops it. A 'machine' line fills *machine and leaves the
  // step's action alone.
  bool Parse(Step* step, std::optional<std::string>* machine, bool first, Failure* failure) {
    failure_ = failure;
    const std::string& verb = words_[0].text;
    if (verb == "machine") {
      if (!first) return Fail(words_[0], "'machine' must be the first step of the scenario");
      if (!Count(2, "machine PATH")) return false;
      *machine = words_[1].text;
      return true;
    }
    if (verb == "clock" || verb == "advance") {
      ClockStep clock;
      clock.advance = verb == "advance";
      // Only advance has a range below zero: -5 is within it, but outside that of clock.
      const bool ok =
          clock.advance
              ? Count(2, "advance SECONDS") && Signed(1, -kMaxClock, kMaxClock, &clock.seconds)
              : Count(2, "clock SECONDS") && Signed(1, 0, kMaxClock, &clock.seconds);
      step->action = clock;
      return ok;
    }
    if (verb == "cleanup") {
      step->action = CleanUpStep{};
      return Count(1, "cleanup");
    }
    if (verb == "list") {
      step->action = ListStep{};
      return Count(1, "list");
    }
    if (verb == "query") return Query(step);
    if (verb == "unit" || verb == "aspi-unit") return Unit(step, verb == "aspi-unit");
    if (verb == "drive") return Drive(step);
    if (verb == "port") return Port(step);
    if (verb == "volume") return Volume(step);
    if (verb == "registry-dword") {
      if (!Count(4, "registry-dword KEY NAME VALUE")) return false;
      sim::RegistryEdit edit;
      edit.keyPath = words_[1].text;
      edit.valueName = words_[2].text;
      std::uint32_t value = 0;
      if (!Unsigned(3, 0xFFFFFFFF, &value)) return false;
      edit.value.type = 4;  // REG_DWORD
      // A DWORD is stored low byte first: 0x12345678 becomes 78 56 34 12.
      for (int i = 0; i < 4; ++i)
        edit.value.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      step->action = ChangeStep{edit, words_[1].column};
      return true;
    }
    return Fail(words_[0], "unknown step '" + Printable(verb) +
                               "'; steps are machine, clock, advance, query, cleanup, list, "
                               "unit, aspi-unit, drive, port, volume, registry-dword");
  }

 private:
  bool Fail(const ScriptWord& word, const std::string& message) {
    *failure_ = {word.column, message};
    return false;
  }
  // A missing word gives nothing to point at, so the column is one past the last character that
  // counts: 8 for the line "drive 1".
  bool FailAtEnd(const std::string& message) {
    *failure_ = {lineEnd_ + 1, message};
    return false;
  }

  // Exactly `count` words, as in `usage`.
  bool Count(std::size_t count, const char* usage) {
    if (words_.size() < count) return FailAtEnd(std::string("too few words; write: ") + usage);
    if (words_.size() > count) {
      return Fail(words_[count], std::string("too many words; write: ") + usage);
    }
    return true;
  }

  // T must be able to hold max, since the cast after the range check would otherwise cut the
  // value.
  template <typename T>
  bool Unsigned(std::size_t index, std::uint64_t max, T* value) {
    const auto parsed = ParseNumber(words_[index].text, max);
    if (!parsed) {
      return Fail(words_[index], "'" + Printable(words_[index].text) +
                                     "' is not a number from 0 to " + std::to_string(max) +
                                     " (decimal, or hexadecimal after 0x)");
    }
    *value = static_cast<T>(*parsed);
    return true;
  }

  bool Signed(std::size_t index, std::int64_t min, std::int64_t max, std::int64_t* value) {
    const auto parsed = ParseSignedNumber(words_[index].text, min, max);
    if (!parsed) {
      return Fail(words_[index], "'" + Printable(words_[index].text) +
                                     "' is not a whole number of seconds from " +
                                     std::to_string(min) + " to " + std::to_string(max));
    }
    *value = *parsed;
    return true;
  }

  bool YesNo(std::size_t index, const char* yes, const char* no, bool* value) {
    if (words_[index].text == yes || words_[index].text == no) {
      *value = words_[index].text == yes;
      return true;
    }
    return Fail(words_[index], std::string("write ") + yes + " or " + no);
  }

  bool Query(Step* step) {
    std::vector<std::string> rest;
    // The helpers below get the words without the verb, so the index they put in bad is one less
    // than the word's index in words_. With nothing after 'query' there is no word to blame, and
    // the error goes to the end of the line.
    for (std::size_t i = 1; i < words_.size(); ++i) rest.push_back(words_[i].text);
    std::string error;
    std::size_t bad = 0;
    const auto split = SplitQueryWords(rest, &error, &bad);
    if (!split) {
      return rest.empty() ? FailAtEnd(error) : Fail(words_[bad + 1], error);
    }
    const auto request = BuildQueryRequest(*split, &error, &bad);
    if (!request) return Fail(words_[bad + 1], error);
    step->action = QueryStep{*request};
    return true;
  }

  // "P:B:T:L" for a port's unit, "A:T:L" for an ASPI target.
  bool Address(const ScriptWord& word, bool aspi, sim::UnitAddress* address) {
    const std::size_t parts = aspi ? 3 : 4;
    std::vector<std::uint8_t> numbers;
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts; ++i) {
      const std::size_t colon = word.text.find(':', at);
      const std::string part =
          word.text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
      const auto value = ParseNumber(part, 0xFF);
      // The comparison is true when a part before the last has no colon after it, or when the last
      // part has one. As a port's unit, "0:1:2" fails at the third part, where i + 1 = 3 < 4 yet
      // no colon is left, and "0:1:2:3:4" fails at the fourth.
      if (!value || (i + 1 < parts) == (colon == std::string::npos)) {
        return Fail(word, aspi ? "an ASPI unit is ADAPTER:TARGET:LUN, each 0 to 255"
                               : "a unit is PORT:PATH:TARGET:LUN, each 0 to 255");
      }
      numbers.push_back(static_cast<std::uint8_t>(*value));
      at = colon + 1;
    }
    address->aspi = aspi;
    address->port = numbers[0];
    if (aspi) {
      address->targetId = numbers[1];
      address->lun = numbers[2];
    } else {
      address->pathId = numbers[1];
      address->targetId = numbers[2];
      address->lun = numbers[3];
    }
    return true;
  }

  bool Unit(Step* step, bool aspi) {
    const char* usage =
        "unit ADDRESS log-page|log-page-bytes|read-capacity|check-condition|remove ...";
    if (words_.size() < 3) return FailAtEnd(std::string("too few words; write: ") + usage);
    sim::UnitEdit edit;
    if (!Address(words_[1], aspi, &edit.unit)) return false;
    if (!UnitChange(&edit)) return false;
    step->action = ChangeStep{edit, words_[1].column};
    return true;
  }

  bool UnitChange(sim::UnitEdit* edit) {
    const std::string& change = words_[2].text;
    // Stands in for the arguments only as the fourth and last word. log-page and read-capacity
    // look at it; log-page-bytes does not, so 'none' fails there as a byte.
    const bool none = words_.size() == 4 && words_[3].text == "none";
    if (change == "log-page") {
      if (none) {
        edit->replies.logPage2F = std::optional<sim::Bytes>{};
        return true;
      }
      if (!Count(5, "unit ADDRESS log-page ASC ASCQ, or log-page none")) return false;
      std::uint8_t asc = 0, ascq = 0;
      if (!Unsigned(3, 0xFF, &asc) || !Unsigned(4, 0xFF, &ascq)) return false;
      edit->replies.logPage2F = sim::MakeLogPage2F(asc, ascq);
      return true;
    }
    if (change == "log-page-bytes") {
      if (words_.size() < 4)
        return FailAtEnd("give the reply's bytes in hexadecimal: 2F 00 00 08 ...");
      sim::Bytes bytes;
      for (std::size_t i = 3; i < words_.size(); ++i) {
        // The length test comes first, so "F" and "0x2F" are refused, while "2F" is read as
        // "0x2F", which is 47.
        const auto byte =
            words_[i].text.size() == 2 ? ParseNumber("0x" + words_[i].text, 0xFF) : std::nullopt;
        if (!byte) return Fail(words_[i], "a byte is two hexadecimal digits, such as 2F");
        bytes.push_back(static_cast<std::uint8_t>(*byte));
      }
      edit->replies.logPage2F = bytes;
      return true;
    }
    if (change == "read-capacity") {
      if (none) {
        edit->replies.readCapacity = std::optional<sim::Bytes>{};
        return true;
      }
      if (!Count(5, "unit ADDRESS read-capacity LAST-LBA BLOCK-LENGTH, or read-capacity none")) {
        return false;
      }
      std::uint32_t last = 0, length = 0;
      if (!Unsigned(3, 0xFFFFFFFF, &last) || !Unsigned(4, 0xFFFFFFFF, &length)) return false;
      edit->replies.readCapacity = sim::MakeReadCapacity(last, length);
      return true;
    }
    if (change == "check-condition") {
      if (!Count(5, "unit ADDRESS check-condition OPCODE on|off")) return false;
      std::uint8_t opcode = 0;
      bool on = false;
      // 'on' puts the opcode in failOpcode and 'off' puts it in answerOpcode; the other field is
      // left alone.
      if (!Unsigned(3, 0xFF, &opcode) || !YesNo(4, "on", "off", &on)) return false;
      (on ? edit->failOpcode : edit->answerOpcode) = opcode;
      return true;
    }
    if (change == "remove") {
      edit->remove = true;
      return Count(3, "unit ADDRESS remove");
    }
    return Fail(words_[2], "unknown change '" + Printable(change) +
                               "'; use log-page, log-page-bytes, read-capacity, check-condition "
                               "or remove");
  }

  bool Drive(Step* step) {
    if (words_.size() < 3) return FailAtEnd("too few words; write: drive N geometry|opens ...");
    sim::DriveEdit edit;
    if (!Unsigned(1, 0xFFFF, &edit.drive) || !DriveChange(&edit)) return false;
    step->action = ChangeStep{edit, words_[1].column};
    return true;
  }

  bool DriveChange(sim::DriveEdit* edit) {
    if (words_[2].text == "opens") {
      bool opens = false;
      if (!Count(4, "drive N opens yes|no") || !YesNo(3, "yes", "no", &opens)) return false;
      edit->opens = opens;
      return true;
    }
    if (words_[2].text != "geometry") {
      return Fail(words_[2], "a drive changes its geometry or whether it opens");
    }
    // The geometry replaces a raw reply the drive may have had.
    edit->rawGeometry = std::optional<sim::Bytes>{};
    if (words_.size() == 4 && words_[3].text == "none") {
      edit->geometry = std::optional<sim::Geometry>{};
      return true;
    }
    if (!Count(7,
               "drive N geometry CYLINDERS TRACKS-PER-CYLINDER SECTORS-PER-TRACK "
               "BYTES-PER-SECTOR, or geometry none")) {
      return false;
    }
    std::uint32_t values[4] = {};
    // The numbers start at words_[3], after the verb, N and 'geometry': "drive 0 geometry 1024 255
    // 63 512" fills values with 1024, 255, 63 and 512.
    for (std::size_t i = 0; i < 4; ++i) {
      if (!Unsigned(i + 3, 0xFFFFFFFF, &values[i])) return false;
    }
    sim::Geometry geometry;
    geometry.cylinders = values[0];
    geometry.tracksPerCylinder = values[1];
    geometry.sectorsPerTrack = values[2];
    geometry.bytesPerSector = values[3];
    edit->geometry = geometry;
    return true;
  }

  bool Port(Step* step) {
    sim::PortEdit edit;
    if (!Count(4, "port N opens yes|no") || !Unsigned(1, 0xFF, &edit.port)) return false;
    if (words_[2].text != "opens") return Fail(words_[2], "a port changes whether it opens");
    bool opens = false;
    if (!YesNo(3, "yes", "no", &opens)) return false;
    edit.opens = opens;
    step->action = ChangeStep{edit, words_[1].column};
    return true;
  }

  bool Volume(Step* step) {
    if (words_.size() < 3)
      return FailAtEnd("too few words; write: volume X: drive N, or volume X: none");
    const std::string& name = words_[1].text;
    // '\0' marks a word that is not two characters ending in a colon. It lies outside both letter
    // ranges, so the check below refuses malformed names and non-letters such as "1:" alike.
    const char letter = name.size() == 2 && name[1] == ':' ? name[0] : '\0';
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
      return Fail(words_[1], "a volume is a drive letter and a colon, such as C:");
    }
    sim::VolumeEdit edit;
    // Clears the bit that sets lower case apart in ASCII: 'c' (0x63) becomes 'C' (0x43), and a
    // capital stays as it is. This works for letters only, hence after the check.
    edit.letter = static_cast<char>(letter & ~0x20);
    if (words_[2].text == "none") {
      if (!Count(3, "volume X: none")) return false;
      edit.remove = true;
      step->action = ChangeStep{edit, words_[1].column};
      return true;
    }
    if (words_[2].text != "drive")
      return Fail(words_[2], "write: volume X: drive N, or volume X: none");
    int drive = 0;
    if (!Count(4, "volume X: drive N") || !Unsigned(3, 0xFFFF, &drive)) return false;
    // The volume is made anew: it opens and lies on the drive.
    edit.create = true;
    edit.opens = true;
    edit.drive = std::optional<int>(drive);
    // Unlike the removal above, this keeps the column of the drive number: the step creates the
    // volume itself, so only the drive can be missing.
    step->action = ChangeStep{edit, words_[3].column};
    return true;
  }

  std::vector<ScriptWord> words_;
  int lineEnd_;
  Failure* failure_ = nullptr;
};

}  // namespace

std::string ScriptError::ToString() const {
  if (line == 0) return path + ": " + message;
  return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

bool ParseScript(const std::string& text, const std::string& path, Script* script,
                 ScriptError* error) {
  // Steps are appended and nothing is undone on failure, so the Script should start out empty and
  // is incomplete when false comes back.
  script->path = path;
  // The limit also keeps line numbers and columns well inside int, to which columns are cast
  // below.
  if (text.size() > kMaxScriptSize) {
    *error = {path, 0, 0,
              "the scenario is larger than " + std::to_string(kMaxScriptSize) + " bytes"};
    return false;
  }
  std::size_t at = 0;
  int lineNumber = 0;
  bool first = true;
  while (at < text.size()) {
    ++lineNumber;
    const std::size_t newline = text.find('\n', at);
    const std::string line =
        text.substr(at, newline == std::string::npos ? std::string::npos : newline - at);
    // A last line without '\n' is parsed too, and a final '\n' adds no empty line, since at then
    // equals the size and the loop ends.
    at = newline == std::string::npos ? text.size() : newline + 1;
    if (line.find('\0') != std::string::npos) {
      *error = {path, lineNumber, static_cast<int>(line.find('\0')) + 1,
                "a scenario is text; this line holds a zero byte"};
      return false;
    }
    std::vector<ScriptWord> words;
    std::size_t end = 0;
    Failure failure;
    if (!SplitWords(line, &words, &end, &failure)) {
      *error = {path, lineNumber, failure.column, failure.message};
      return false;
    }
    // Blank and comment-only lines count in lineNumber but leave first true, so they may stand
    // above 'machine'.
    if (words.empty()) continue;
    Step step;
    step.line = lineNumber;
    // Columns are 1-based and string offsets are not: for "  list # x" the column is 3 and end is
    // 6, which gives substr(2, 4), "list".
    step.text = line.substr(static_cast<std::size_t>(words[0].column - 1),
                            end - static_cast<std::size_t>(words[0].column - 1));
    std::optional<std::string> machine;
    if (!LineParser(words, static_cast<int>(end)).Parse(&step, &machine, first, &failure)) {
      *error = {path, lineNumber, failure.column, failure.message};
      return false;
    }
    // Cleared by any accepted step, 'machine' included, so a second 'machine' is refused.
    first = false;
    if (machine) {
      script->machinePath = *machine;
      continue;
    }
    script->steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace tlx::tool
