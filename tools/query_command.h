// `tlxscan query LAYER KEY... [--offset N] [--length N] [--selector N]`: one
// exported call into a buffer filled with a canary pattern, shown byte by
// byte and field by field. Replay scenarios run the same request.
#ifndef TLXSCAN_TOOLS_QUERY_COMMAND_H
#define TLXSCAN_TOOLS_QUERY_COMMAND_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "json_report.h"
#include "library_client.h"
#include "records.h"
#include "terminal.h"

namespace tlx::tool {

struct QueryRequest {
  Layer layer = Layer::kController;
  std::vector<std::uint8_t> key;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::optional<std::uint32_t> selector;  // none: the export without Ex
  std::uint8_t canary = kDefaultCanary;
  const Field* field = nullptr;  // --field: the one field to show
};

// The request's parts as the user wrote them; absent options take their
// defaults (offset 0, length to the record's end, no selector, canary A5h).
struct QueryWords {
  std::string layer;
  std::vector<std::string> key;
  std::optional<std::string> offset, length, selector, canary, field;
  // Where SplitQueryWords found each part among the words it was given.
  struct Positions {
    std::size_t layer = 0;
    std::vector<std::size_t> key;
    std::size_t offset = 0, length = 0, selector = 0, canary = 0, field = 0;
  } at;
};

// Null with the problem in `error` and, when `badWord` is given, the
// position (QueryWords::at) of the word at fault.
std::optional<QueryRequest> BuildQueryRequest(const QueryWords& words, std::string* error,
                                              std::size_t* badWord = nullptr);

// Splits "LAYER KEY... [--offset N] [--length N] [--selector N] [--canary N] [--field NAME]"
// as a scenario line gives it. On failure `badWord` is the index of the
// word at fault.
std::optional<QueryWords> SplitQueryWords(const std::vector<std::string>& words, std::string* error,
                                          std::size_t* badWord);

Record RunQuery(LibraryClient& library, const QueryRequest& request);

// "GetScsiLunEx(key 0 0 2 0, offset 1, length 2, selector 0)".
std::string DescribeCall(const QueryRequest& request);

// The call, its status, the record bytes and the fields. The compact form
// (for scenarios) folds untouched rows and lists the written fields only.
void WriteQueryText(const QueryRequest& request, const Record& record, const Style& style,
                    std::ostream& out, bool compact = false);
Json QueryJson(const QueryRequest& request, const Record& record);

// --field: the value alone, for scripts (a number in decimal, a text as it
// is, with bytes outside printable ASCII as \xNN); nothing when the call did
// not write the field.
std::optional<std::string> FieldValueText(const Field& field, const Record& record);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_QUERY_COMMAND_H
