#include <windows.h>

#include "terminal.h"

namespace tlx::tool {

// A console that cannot process escape sequences (before Windows 10) gets no
// colour; a redirected output is no console at all.
bool StdoutIsColourTerminal() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return false;
  constexpr DWORD kVirtualTerminalProcessing = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  if (mode & kVirtualTerminalProcessing) return true;
  return SetConsoleMode(output, mode | kVirtualTerminalProcessing) != 0;
}

}  // namespace tlx::tool
