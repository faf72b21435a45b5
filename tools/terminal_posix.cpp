/*
 * Tells a terminal from a pipe or file through isatty.
 */
#include <unistd.h>

#include "terminal.h"

namespace tlx::tool {

bool StdoutIsColourTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

}  // namespace tlx::tool
