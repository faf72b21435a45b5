// Texts that come from the hardware (inquiry strings, serial numbers, driver
// names) are 8-bit strings of any content. Before they reach a terminal or a
// JSON document they are made safe here.
#ifndef TLXSCAN_TOOLS_TEXT_ESCAPE_H
#define TLXSCAN_TOOLS_TEXT_ESCAPE_H

#include <string>

namespace tlx::tool {

// Printable ASCII as it is; every other byte as \xNN, so that no control
// sequence reaches the terminal.
std::string Printable(const std::string& text);

// Only the control bytes (below 20h, and 7Fh) as \xNN: for file names and
// messages, which may be UTF-8.
std::string WithoutControls(const std::string& text);

// The bytes read as ISO 8859-1 and written as UTF-8, which JSON requires.
std::string Latin1ToUtf8(const std::string& text);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_TEXT_ESCAPE_H
