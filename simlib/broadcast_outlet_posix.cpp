#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "broadcast_outlet.h"

namespace tlx::simlib {
namespace {

// The name the library registered: the line of each broadcast names it, as a
// window procedure compares the message with the id it registered.
std::string registeredName;

void WriteAll(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = ::write(fd, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a closed reader loses the broadcast, as a full queue would
    done += static_cast<std::size_t>(written);
  }
}

// A descriptor number in decimal, nothing else.
int DescriptorFromEnvironment() {
  const char* text = std::getenv("TLXSCAN_BROADCAST_FD");
  if (text == nullptr || *text == 0) return -1;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || fd < 0 || fd > 65535) return -1;
  return static_cast<int>(fd);
}

}  // namespace

std::uint32_t RegisterMessageOutside(sim::SimMachine& machine, const char* name) {
  const std::uint32_t id = machine.RegisterWindowMessageA(name);
  if (id != 0) registeredName = name;
  return id;
}

bool PostMessageOutside(sim::SimMachine& machine, std::uintptr_t window, std::uint32_t message,
                        std::uintptr_t wParam, std::intptr_t lParam) {
  if (!machine.PostMessageA(window, message, wParam, lParam)) return false;
  const std::string line = registeredName + " wParam=" + std::to_string(wParam) +
                           " lParam=" + std::to_string(lParam) + "\n";
  if (const int fd = DescriptorFromEnvironment(); fd >= 0) WriteAll(fd, line);
  if (const char* path = std::getenv("TLXSCAN_BROADCAST_FILE"); path != nullptr && *path != 0) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      WriteAll(fd, line);
      ::close(fd);
    }
  }
  return true;
}

}  // namespace tlx::simlib
