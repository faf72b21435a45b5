// Colour for the text reports: only when the output is a terminal, and never
// when NO_COLOR is set to a non-empty value (https://no-color.org).
#ifndef TLXSCAN_TOOLS_TERMINAL_H
#define TLXSCAN_TOOLS_TERMINAL_H

#include <cstdint>
#include <string>

namespace tlx::tool {

bool ColourWanted(bool outputIsTerminal, const char* noColorVariable);

// Whether standard output is a terminal that shows ANSI colour; on Windows
// this also turns on the console's escape-sequence processing.
bool StdoutIsColourTerminal();

class Style {
 public:
  explicit Style(bool colour) : colour_(colour) {}

  // A Condition's name, in colour by how bad it is: 2 green, 3 yellow, 4 red.
  std::string Condition(std::uint32_t condition, const std::string& text) const;
  // Something that must stand out, such as a predicted failure.
  std::string Alert(const std::string& text) const;
  std::string Bold(const std::string& text) const;
  std::string Dim(const std::string& text) const;

 private:
  std::string Wrap(const char* code, const std::string& text) const;
  bool colour_;
};

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_TERMINAL_H
