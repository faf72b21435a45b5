/*
 * Turns the words of a query into one library call and shows the record that comes back, as text,
 * as JSON or as a single field's value. Words arrive either from the command line parser or
 * through SplitQueryWords; BuildQueryRequest checks them against the layer's description and fills
 * in defaults, RunQuery makes the call, and the writers format request and record together. The
 * writers ask the record which bytes the call wrote, so untouched bytes are shown as such and not
 * as values.
 */
#include "query_command.h"

#include <algorithm>
#include <cstdio>

#include "command.h"
#include "exit_status.h"
#include "names.h"
#include "numbers.h"
#include "text_escape.h"

namespace tlx::tool {
namespace {

constexpr std::size_t kBytesPerRow = 16;

// Text that is already wide enough is returned whole, never cut, so a long name pushes its row to
// the right.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string ByteText(std::uint8_t byte) {
  // Two hexadecimal digits and the terminating null; a byte cannot need more.
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

const char* TypeName(FieldType type) {
  switch (type) {
    case FieldType::kU8:
      return "u8";
    case FieldType::kU16:
      return "u16";
    case FieldType::kU32:
      return "u32";
    case FieldType::kText:
      return "text";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new type is not handled.
  return "?";
}

// The name of a field's number, when its meaning has names.
std::optional<std::string> ValueName(const Field& field, std::uint32_t value) {
  // An empty result means that the number speaks for itself, and ValueText then prints it without
  // parentheses. A meaning added here that also needs an identifier for scripts has to be added to
  // ValueId too.
  switch (field.meaning) {
    case Meaning::kCondition:
      return ConditionName(value);
    case Meaning::kUnitStatus:
      return UnitStatusName(value);
    case Meaning::kDeviceType:
      return DeviceTypeName(value);
    case Meaning::kInterfaceType:
      return InterfaceTypeName(value);
    case Meaning::kBusWidth:
      return BusWidthName(value);
    case Meaning::kFlag:
      return value ? std::string("yes") : std::string("no");
    case Meaning::kSenseCode:
      return value ? SenseCodeText(value) : std::string("none");
    // Mask 0Ch gives "C: D:"; a mask without any letter gives "none" and not an empty string.
    case Meaning::kDriveLetters: {
      std::string letters;
      for (const std::string& letter : DriveLetters(value)) {
        letters += (letters.empty() ? "" : " ") + letter + ":";
      }
      return letters.empty() ? std::string("none") : letters;
    }
    case Meaning::kSizeMib:
      return std::to_string(value) + " MiB";
    case Meaning::kPlain:
    case Meaning::kHex:
      return std::nullopt;
  }
  return std::nullopt;
}

// The identifier of a named number, for scripts ("cdrom", "failure_predicted").
std::optional<std::string> ValueId(const Field& field, std::uint32_t value) {
  switch (field.meaning) {
    // Device types have identifiers of their own in the table; making one from the display name
    // would turn "CD-ROM" into "cd_rom" instead of "cdrom".
    case Meaning::kDeviceType:
      return DeviceTypeId(value);
    case Meaning::kCondition:
    case Meaning::kUnitStatus:
    case Meaning::kInterfaceType:
    case Meaning::kBusWidth:
    case Meaning::kFlag:
      // The result is dereferenced without a test, so each meaning listed above must be one for
      // which ValueName returns a name.
      return Identifier(*ValueName(field, value));
    default:
      return std::nullopt;
  }
}

std::string ValueText(const Field& field, const Record& record) {
  // A field the call did not write has no value to show; its bytes must not be decoded as if they
  // were data.
  if (!record.Written(field)) return "--";
  if (field.type == FieldType::kText) {
    return "\"" + Printable(ReadText(record.bytes, field.offset, field.width)) + "\"";
  }
  const std::uint32_t value = ReadLittleEndian(record.bytes, field.offset, field.width);
  // Bit masks and fields meant as hexadecimal are easier to read that way. A drive letter mask of
  // 12 comes out as "0xC (C: D:)", while a size of 12 comes out as "12 (12 MiB)".
  std::string text = field.meaning == Meaning::kHex || field.meaning == Meaning::kDriveLetters
                         ? Hex(value)
                         : std::to_string(value);
  if (const auto name = ValueName(field, value)) text += " (" + *name + ")";
  return text;
}

Json FieldJson(const Field& field, const Record& record) {
  Json entry;
  entry["name"] = field.name;
  entry["offset"] = field.offset;
  entry["width"] = field.width;
  entry["type"] = TypeName(field.type);
  const bool written = record.Written(field);
  entry["written"] = written;
  // The three keys start as null so that they are present even for an unwritten field, and scripts
  // need not test for missing keys. A text field gets only a value; its name and identifier stay
  // null.
  entry["value"] = nullptr;
  entry["value_name"] = nullptr;
  entry["value_id"] = nullptr;
  if (written && field.type == FieldType::kText) {
    entry["value"] = TextJson(ReadText(record.bytes, field.offset, field.width));
  } else if (written) {
    const std::uint32_t value = ReadLittleEndian(record.bytes, field.offset, field.width);
    entry["value"] = value;
    const auto name = ValueName(field, value);
    entry["value_name"] = Nullable(name);
    entry["value_id"] = Nullable(ValueId(field, value));
  }
  return entry;
}

// An option's number; false with the problem in `error` when it is no number.
bool Word(const std::optional<std::string>& text, std::uint64_t max, const char* what,
          std::optional<std::uint32_t>* value, std::string* error) {
  // An option that was not given is no error: value stays empty, and the caller can tell it from a
  // given 0 and choose the default.
  if (!text) return true;
  // The callers pass at most FFFFFFFFh as max, so the later conversion to 32 bits loses nothing.
  const auto parsed = ParseNumber(*text, max);
  if (!parsed) {
    *error = std::string(what) + " '" + *text + "' is not a number from 0 to " +
             std::to_string(max) + " (decimal, or hexadecimal after 0x)";
    return false;
  }
  *value = static_cast<std::uint32_t>(*parsed);
  return true;
}

}  // namespace

// Checks the words in a fixed order, layer, key, numbers, field, and stops at the first problem.
// On failure the message is in error, which must not be null, and the position of the offending
// word is in badWord if the caller passed one. No library call is made here.
std::optional<QueryRequest> BuildQueryRequest(const QueryWords& words, std::string* error,
                                              std::size_t* badWord) {
  // Takes the message by value, so callers may hand over *error itself, as the checks that use
  // Word do.
  const auto fail = [&](std::size_t at, std::string message) -> std::optional<QueryRequest> {
    *error = std::move(message);
    if (badWord) *badWord = at;
    return std::nullopt;
  };
  // SplitQueryWords records a position for each key byte. Words filled in by the command line
  // parser have none, and the layer's position then stands in.
  const auto keyAt = [&](std::size_t i) {
    return i < words.at.key.size() ? words.at.key[i] : words.at.layer;
  };
  const auto layer = LayerByCommand(words.layer);
  if (!layer) {
    return fail(words.at.layer,
                "no layer '" + words.layer + "'; use controller, bus, device, lun or disk");
  }
  const LayerInfo& info = Info(*layer);
  QueryRequest request;
  request.layer = *layer;
  // The count is checked before the bytes are parsed, so the loop below can use keyNames[i] for
  // each byte it meets. For a bus key of two bytes, three given bytes put the blame on the third,
  // at index 2.
  if (words.key.size() != info.keyLength) {
    std::string names;
    for (const char* name : info.keyNames) names += (names.empty() ? "" : ", ") + std::string(name);
    // Too many bytes: the first one too many; too few: the layer that wants them.
    return fail(words.key.size() > info.keyLength ? keyAt(info.keyLength) : words.at.layer,
                std::string("a ") + info.command + " key has " + std::to_string(info.keyLength) +
                    " byte" + (info.keyLength == 1 ? "" : "s") + " (" + names + "), not " +
                    std::to_string(words.key.size()));
  }
  for (std::size_t i = 0; i < words.key.size(); ++i) {
    const auto byte = ParseNumber(words.key[i], 0xFF);
    // Values above 255 are refused here, so the narrowing to one byte below keeps the number
    // unchanged.
    if (!byte) {
      return fail(keyAt(i), std::string("key byte '") + words.key[i] + "' (" + info.keyNames[i] +
                                ") is not a number from 0 to 255");
    }
    request.key.push_back(static_cast<std::uint8_t>(*byte));
  }
  std::optional<std::uint32_t> offset, length, selector, canary;
  if (!Word(words.offset, 0xFFFFFFFF, "offset", &offset, error))
    return fail(words.at.offset, *error);
  if (!Word(words.length, 0xFFFFFFFF, "length", &length, error))
    return fail(words.at.length, *error);
  if (!Word(words.selector, 0xFFFFFFFF, "selector", &selector, error)) {
    return fail(words.at.selector, *error);
  }
  if (!Word(words.canary, 0xFF, "canary", &canary, error)) return fail(words.at.canary, *error);
  if (words.field) {
    for (const Field& field : info.fields) {
      // The request keeps a pointer into the layer's field list and not a copy, so the list that
      // Info refers to has to outlive the request.
      if (field.name == *words.field) request.field = &field;
    }
    if (!request.field) {
      std::string names;
      for (const Field& field : info.fields) names += (names.empty() ? "" : ", ") + field.name;
      return fail(words.at.field, "a " + std::string(info.command) + " record has no field '" +
                                      *words.field + "'; its fields are " + names);
    }
  }
  // The caller's string may still hold an earlier message; after success it is empty.
  error->clear();
  request.offset = offset.value_or(0);
  // A given length is passed on as it is, even if it runs past the record. The default reaches to
  // the record's end: with a record size of 100 and offset 60 it is 40. From offset 100 on it is
  // 0, because the unsigned subtraction would otherwise wrap to a huge number.
  request.length = length                             ? *length
                   : request.offset < info.recordSize ? info.recordSize - request.offset
                                                      : 0;
  // Stays optional, because its presence chooses the Ex export: selector 0 is a different call
  // from no selector.
  request.selector = selector;
  request.canary = static_cast<std::uint8_t>(canary.value_or(kDefaultCanary));
  return request;
}

// Splits a query given as a list of words. The layer comes first; key bytes and options may then
// be mixed in any order. Only the shape is checked here, and numbers and names are left to
// BuildQueryRequest. Unlike there, badWord must not be null.
std::optional<QueryWords> SplitQueryWords(const std::vector<std::string>& words, std::string* error,
                                          std::size_t* badWord) {
  QueryWords split;
  if (words.empty()) {
    *error = "a query names a layer (controller, bus, device, lun or disk) and a key";
    *badWord = 0;
    return std::nullopt;
  }
  split.layer = words[0];
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Ties an option's name to the two places it fills, its value and that value's position, so
    // one loop handles all five options.
    struct Option {
      const char* name;
      std::optional<std::string>* value;
      std::size_t* at;
    };
    const Option options[] = {
        {"--offset", &split.offset, &split.at.offset},
        {"--length", &split.length, &split.at.length},
        {"--selector", &split.selector, &split.at.selector},
        {"--canary", &split.canary, &split.at.canary},
        {"--field", &split.field, &split.at.field},
    };
    const Option* option = nullptr;
    for (const Option& candidate : options) {
      if (word == candidate.name) option = &candidate;
    }
    if (!option) {
      // Only a word starting with two dashes counts as an option. A word such as "-1" goes into
      // the key and is refused later, when BuildQueryRequest parses it as a number.
      if (word.rfind("--", 0) == 0) {
        *error = "unknown query option '" + word +
                 "'; use --offset, --length, --selector, --canary, --field";
        *badWord = i;
        return std::nullopt;
      }
      split.key.push_back(word);
      split.at.key.push_back(i);
      continue;
    }
    // An option takes the next word whatever it looks like, so only the end of the list leaves it
    // without a value. In "lun 0 0 2 0 --offset 1" the option is word 5 and its value word 6; 6 is
    // the position kept, so a bad number is reported at the number. A repeated option overwrites
    // the earlier one.
    if (i + 1 == words.size()) {
      *error = word + (option->value == &split.field ? " needs a field name" : " needs a number");
      *badWord = i;
      return std::nullopt;
    }
    *option->value = words[++i];
    *option->at = i;
  }
  return split;
}

Record RunQuery(LibraryClient& library, const QueryRequest& request) {
  return library.Read(request.layer, request.key, request.offset, request.length, request.selector,
                      request.canary);
}

// Writes the call the way the output and the error message quote it, ending for example in "(key 0
// 0 2 0, offset 1, length 2, selector 2)". The Ex suffix and the selector appear together or not
// at all.
std::string DescribeCall(const QueryRequest& request) {
  const LayerInfo& info = Info(request.layer);
  std::string text = std::string(info.exportName) + (request.selector ? "Ex" : "") + "(key";
  for (const std::uint8_t byte : request.key) text += " " + std::to_string(byte);
  text +=
      ", offset " + std::to_string(request.offset) + ", length " + std::to_string(request.length);
  if (request.selector) text += ", selector " + std::to_string(*request.selector);
  return text + ")";
}

// Writes the call, its status, the bytes in rows of 16 and then the decoded fields. The compact
// form folds untouched rows together and leaves out unwritten fields; the full form shows them
// all.
void WriteQueryText(const QueryRequest& request, const Record& record, const Style& style,
                    std::ostream& out, bool compact) {
  out << DescribeCall(request) << '\n';
  const std::string status =
      "status " + std::to_string(record.status) + " " + QueryStatusName(record.status);
  out << (record.status == TLXSCAN_QUERY_OK ? style.Bold(status) : style.Alert(status)) << '\n';
  out << "record, " << record.bytes.size() << " bytes (-- untouched, canary "
      << ByteText(record.canary) << "h):\n";
  const auto rowWritten = [&record](std::size_t row) {
    // The second bound is for the last row, which is shorter than 16 bytes when the record size is
    // not a multiple of 16.
    for (std::size_t i = row; i < row + kBytesPerRow && i < record.bytes.size(); ++i) {
      if (record.ByteWritten(i)) return true;
    }
    return false;
  };
  for (std::size_t row = 0; row < record.bytes.size(); row += kBytesPerRow) {
    // In compact form a run of untouched rows takes one line.
    std::size_t last = row;
    // Moves on only while this row and the next are both untouched, so a single untouched row is
    // still printed in full. In a 64-byte record with only the row at 48 written, last goes from 0
    // to 16 to 32 and stops, and the line reads "to byte 47".
    while (compact && last + kBytesPerRow < record.bytes.size() && !rowWritten(last) &&
           !rowWritten(last + kBytesPerRow)) {
      last += kBytesPerRow;
    }
    if (last > row) {
      // The record may end inside the last row: with 40 bytes, a run up to the row at 32 ends at
      // byte 39 and not 47.
      const std::size_t end = std::min(last + kBytesPerRow, record.bytes.size()) - 1;
      out << "  " << RightAligned(std::to_string(row), 3) << "  -- (to byte " << end
          << ", untouched)\n";
      row = last;
      continue;
    }
    out << "  " << RightAligned(std::to_string(row), 3) << " ";
    for (std::size_t i = row; i < row + kBytesPerRow && i < record.bytes.size(); ++i) {
      // Which bytes were written comes from the record and not from their value, so an untouched
      // byte is printed as "--" and never as the canary.
      out << ' ' << (record.ByteWritten(i) ? ByteText(record.bytes[i]) : std::string("--"));
    }
    out << '\n';
  }
  if (record.overrun) out << style.Alert("the call wrote past the end of the record") << '\n';
  out << (compact ? "fields written:\n" : "fields:\n");
  out << "  offset width  " << Padded("field", 26) << "value\n";
  std::size_t written = 0;
  for (const Field& field : Info(request.layer).fields) {
    if (compact && !record.Written(field)) continue;
    // Counted so that the compact form can say "(none)" instead of ending in an empty table.
    ++written;
    out << "  " << RightAligned(std::to_string(field.offset), 6) << ' '
        << RightAligned(std::to_string(field.width), 5) << "  " << Padded(field.name, 26)
        << ValueText(field, record) << '\n';
  }
  if (compact && written == 0) out << "  (none)\n";
}

// Holds the same facts as the text form, but complete: nothing is folded, and unwritten fields are
// listed too. The query command puts it into its envelope under "query".
Json QueryJson(const QueryRequest& request, const Record& record) {
  const LayerInfo& info = Info(request.layer);
  Json json;
  json["function"] = std::string(info.exportName) + (request.selector ? "Ex" : "");
  json["layer"] = info.command;
  json["key"] = request.key;
  json["offset"] = request.offset;
  json["length"] = request.length;
  json["selector"] = Nullable(request.selector);
  json["canary"] = request.canary;
  json["status"] = record.status;
  json["status_name"] = QueryStatusName(record.status);
  json["status_id"] = QueryStatusId(record.status);
  Json bytes = Json::array();
  for (std::size_t i = 0; i < record.bytes.size(); ++i) {
    // An untouched byte becomes null and keeps its place, so an index into the array is also the
    // offset in the record.
    bytes.push_back(record.ByteWritten(i) ? Json(record.bytes[i]) : Json(nullptr));
  }
  json["record"] = bytes;
  json["wrote_past_record"] = record.overrun;
  Json fields = Json::array();
  for (const Field& field : info.fields) fields.push_back(FieldJson(field, record));
  json["fields"] = fields;
  // Repeats the entry of the requested field outside the list, so a script need not search for it
  // by name. Without --field the key is absent.
  if (request.field) json["field"] = FieldJson(*request.field, record);
  return json;
}

// The bare value for scripts: text without quotes, and numbers in decimal without a name, even
// where ValueText would use hexadecimal. An empty optional means the call did not write the field,
// which Run turns into its exit status.
std::optional<std::string> FieldValueText(const Field& field, const Record& record) {
  if (!record.Written(field)) return std::nullopt;
  if (field.type == FieldType::kText) {
    return Printable(ReadText(record.bytes, field.offset, field.width));
  }
  return std::to_string(ReadLittleEndian(record.bytes, field.offset, field.width));
}

namespace {

class QueryCommand final : public Command {
 public:
  QueryCommand(CLI::App& app, CommandContext& context)
      : app_(AddSubcommand(app, context, "query",
                           "Make one exported call and show the record it wrote, byte by byte")) {
    // The options are bound as text, not as numbers, so that BuildQueryRequest parses them with
    // its own rules for hexadecimal and its own messages. The parser writes into words_ later,
    // while it parses, so this object must still exist then.
    app_->add_option("layer", words_.layer, "controller, bus, device, lun or disk")
        ->type_name("LAYER")
        ->required();
    app_->add_option("key", words_.key,
                     "The key bytes: controller key [bus [target id [LUN]]]; 1, 2, 3, 4 and 4 "
                     "bytes for the five layers")
        ->type_name("KEY")
        ->required();
    app_->add_option("--offset", words_.offset, "Record offset of the first field (0)")
        ->type_name("N");
    app_->add_option("--length", words_.length, "Bytes wanted (default: to the end of the record)")
        ->type_name("N");
    app_->add_option("--selector", words_.selector,
                     "Call the Ex export with this selector (0 SCSI controllers, 1 IDE channels, "
                     "2 all); without it, the export without Ex")
        ->type_name("N");
    app_->add_option("--canary", words_.canary,
                     "The byte the record buffer is filled with first (0xA5)")
        ->type_name("BYTE");
    app_->add_option("--field", words_.field,
                     "Print only this field's value (LunProductId, DiskSize, ...), for scripts; "
                     "exit status 1 when the call did not write it")
        ->type_name("NAME");
    app_->footer(std::string("Numbers are decimal, or hexadecimal after 0x. Examples:\n"
                             "  tlxscan query controller 0 --selector 2\n"
                             "  tlxscan query lun 0 0 2 0 --offset 1 --length 2\n"
                             "  tlxscan query disk 0 0 2 0 --selector 2 --field DiskSize\n") +
                 kExitStatusFooter);
  }

  bool Chosen() const override { return app_->parsed(); }

  int Run(CommandContext& context) override {
    std::string error;
    // The words are checked before a session is opened, so a usage error never reaches the
    // library.
    const auto request = BuildQueryRequest(words_, &error);
    if (!request) return context.UsageError("query", error);
    int status = kExitOk;
    std::unique_ptr<Session> session = context.Open("query", &status);
    if (!session) return status;
    const Record record = RunQuery(session->Library(), *request);
    std::optional<std::string> value;
    if (request->field) value = FieldValueText(*request->field, record);
    // The exit status depends on the requested field alone. Without --field a call that returned
    // an error status still exits with kExitOk, since the record and its status are what the user
    // asked to see.
    status = request->field && !value ? kExitNotWritten : kExitOk;
    // Only a requested field can lead here, so request->field is not null below. The message goes
    // to the error stream and leaves the JSON or the value on the output undisturbed.
    if (status != kExitOk) {
      context.err << "tlxscan query: " << DescribeCall(*request) << " returned status "
                  << record.status << " " << QueryStatusName(record.status) << " and did not write "
                  << request->field->name << "\n";
    }
    if (context.json) {
      Json document = Envelope("query", status, session->Machine());
      document["query"] = QueryJson(*request, record);
      WriteJson(document, context.out);
    } else if (request->field) {
      // An unwritten field prints nothing at all, so a script reads an empty output and not a
      // made-up value.
      if (value) context.out << *value << "\n";
    } else {
      WriteQueryText(*request, record, context.style, context.out);
    }
    return status;
  }

 private:
  CLI::App* app_;
  QueryWords words_;
};

}  // namespace

std::unique_ptr<Command> AddQueryCommand(CLI::App& app, CommandContext& context) {
  return std::make_unique<QueryCommand>(app, context);
}

}  // namespace tlx::tool
