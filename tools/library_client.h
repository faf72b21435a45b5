// The only code of the tool that calls the library's exports. On Windows the
// exports come from tlxscan.dll, loaded from the program's folder by its full
// path; on host builds they are linked in, and opening the client runs the
// process attach that the DLL entry point runs on Windows (closing it, the
// detach).
#ifndef TLXSCAN_TOOLS_LIBRARY_CLIENT_H
#define TLXSCAN_TOOLS_LIBRARY_CLIENT_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records.h"
#include "tlxscan.h"

namespace tlx::tool {

using CleanUpFunction = void(TLXSCAN_CALL*)();
using QueryFunction = std::uint32_t(TLXSCAN_CALL*)(std::uint8_t*, const std::uint8_t*,
                                                   std::uint32_t, std::uint32_t);
using QueryExFunction = std::uint32_t(TLXSCAN_CALL*)(std::uint8_t*, const std::uint8_t*,
                                                     std::uint32_t, std::uint32_t, std::uint32_t);

struct Exports {
  CleanUpFunction cleanUp = nullptr;
  std::array<QueryFunction, 5> query{};      // by Layer
  std::array<QueryExFunction, 5> queryEx{};  // by Layer
};

class LibraryClient {
 public:
  // `close` runs when the client is destroyed (the detach or the unload).
  LibraryClient(Exports exports, std::function<void()> close);
  ~LibraryClient();
  LibraryClient(const LibraryClient&) = delete;
  LibraryClient& operator=(const LibraryClient&) = delete;

  void CleanUp();

  // One exported call: the Ex form when a selector is given, else the plain one.
  std::uint32_t Call(Layer layer, std::uint8_t* record, const std::uint8_t* key,
                     std::uint32_t offset, std::uint32_t length,
                     std::optional<std::uint32_t> selector);

  // One call into a fresh record buffer filled with `canary`. The key must
  // hold at least the layer's key bytes.
  Record Read(Layer layer, const std::vector<std::uint8_t>& key, std::uint32_t offset,
              std::uint32_t length, std::optional<std::uint32_t> selector,
              std::uint8_t canary = kDefaultCanary);

  // The whole record of a layer with the Ex form.
  Record ReadWhole(Layer layer, const std::vector<std::uint8_t>& key, std::uint32_t selector) {
    return Read(layer, key, 0, Info(layer).recordSize, selector);
  }

 private:
  Exports exports_;
  std::function<void()> close_;
};

// Opens the library: on Windows loads tlxscan.dll from the program's folder
// and resolves the eleven exports by name; on host builds attaches to the
// linked library. Null with the reason in `error` when that fails.
std::unique_ptr<LibraryClient> OpenLibrary(std::string* error);

#if defined(_WIN32)
// The library's code linked into the tool instead of tlxscan.dll: what a
// capture or a trace runs, with the recorder as the platform.
std::unique_ptr<LibraryClient> OpenLinkedLibrary();

// True when the tlxscan.dll beside the program is the simulator library
// (its export directory names it tlxscan-sim.dll), which a capture or a
// trace does not run.
bool SimulatorLibraryBeside();
#endif

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_LIBRARY_CLIENT_H
