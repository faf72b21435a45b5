/*
 * Wraps report text in ANSI escape sequences through one helper, Wrap, which returns the text as
 * it came when colour is off.
 */
#include "terminal.h"

namespace tlx::tool {

bool ColourWanted(bool outputIsTerminal, const char* noColorVariable) {
  return outputIsTerminal && !(noColorVariable && *noColorVariable);
}

// The closing reset ends every attribute, so text wrapped twice loses the outer style where the
// inner one ends.
std::string Style::Wrap(const char* code, const std::string& text) const {
  if (!colour_) return text;
  return std::string("\x1b[") + code + "m" + text + "\x1b[0m";
}

std::string Style::Condition(std::uint32_t condition, const std::string& text) const {
  switch (condition) {
    case 2:
      return Wrap("32", text);
    case 3:
      return Wrap("1;33", text);
    case 4:
      return Wrap("1;31", text);
    default:
      return text;
  }
}

std::string Style::Alert(const std::string& text) const {
  return Wrap("1;31", text);
}
std::string Style::Bold(const std::string& text) const {
  return Wrap("1", text);
}
std::string Style::Dim(const std::string& text) const {
  return Wrap("2", text);
}

}  // namespace tlx::tool
