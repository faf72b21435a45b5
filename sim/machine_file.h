// Machine files: a simulated machine described in JSON (docs/machine-format.md).
// The loader checks everything it reads and reports the first problem with
// its place in the text; it never crashes, hangs or grows without bound,
// whatever the input.
#ifndef TLXSCAN_SIM_MACHINE_FILE_H
#define TLXSCAN_SIM_MACHINE_FILE_H

#include <cstddef>
#include <optional>
#include <string>

#include "machine.h"

namespace tlx::sim {

// Limits on what a file may hold.
inline constexpr std::size_t kMaxMachineFileSize = 1 << 20;  // bytes of text
inline constexpr int kMaxMachineFileDepth = 32;              // nesting of arrays and objects

struct MachineFileError {
  enum class Kind {
    CannotOpen,  // the file is missing or cannot be read (the tool exits 66)
    Invalid,     // not JSON, or not a machine (the tool exits 65)
  };
  Kind kind = Kind::Invalid;
  std::string path;
  int line = 0;  // 1-based; 0 with CannotOpen
  int column = 0;
  std::string message;

  // "path:line:column: message", or "path: message" without a position.
  std::string ToString() const;
};

struct MachineFileResult {
  std::optional<Machine> machine;  // set on success
  MachineFileError error;          // meaningful when `machine` is empty

  explicit operator bool() const { return machine.has_value(); }
};

// `path` only names the text in errors.
MachineFileResult LoadMachineText(const std::string& text, const std::string& path);
MachineFileResult LoadMachineFile(const std::string& path);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_MACHINE_FILE_H
