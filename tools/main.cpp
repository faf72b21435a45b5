// tlxscan: lists the mass-storage hardware as the tlxscan library reports it.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "terminal.h"
#include "tool.h"

namespace {

// C linkage, because the handler is passed to the C library's signal function.
extern "C" void OnInterrupt(int) {
  tlx::tool::RequestStop();
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, OnInterrupt);
  // Leaves out the program name. With argc 0 there is no name to skip, and the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tlx::tool::Environment environment = tlx::tool::SystemEnvironment();
  environment.colour =
      tlx::tool::ColourWanted(tlx::tool::StdoutIsColourTerminal(), std::getenv("NO_COLOR"));
  return tlx::tool::RunTool(args, std::cout, std::cerr, environment);
}
