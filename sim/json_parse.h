// Parses machine-file text into a JSON document, reporting where parsing
// stopped: the offset the parser had reached and its own message.
#ifndef TLXSCAN_SIM_JSON_PARSE_H
#define TLXSCAN_SIM_JSON_PARSE_H

#include <cstddef>
#include <optional>
#include <string>

#include "json_reader.h"

namespace tlx::sim {

struct JsonParseFailure {
  std::size_t offset = 0;  // of the last byte the parser read
  std::string message;
};

std::optional<JsonParseFailure> ParseJson(const std::string& text, Json& document);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_JSON_PARSE_H
