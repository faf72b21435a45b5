/*
 * Passes calls to the library through a table of function pointers, and runs the close function
 * when the client is destroyed. Read wraps Call: it fills a fresh buffer with the canary, makes
 * the call and checks whether the bytes behind the record still hold it.
 */
#include "library_client.h"

#include <utility>

namespace tlx::tool {
namespace {
constexpr std::size_t kGuardBytes = 16;
}  // namespace

LibraryClient::LibraryClient(Exports exports, std::function<void()> close)
    : exports_(exports), close_(std::move(close)) {}

LibraryClient::~LibraryClient() {
  if (close_) close_();
}

void LibraryClient::CleanUp() {
  exports_.cleanUp();
}

std::uint32_t LibraryClient::Call(Layer layer, std::uint8_t* record, const std::uint8_t* key,
                                  std::uint32_t offset, std::uint32_t length,
                                  std::optional<std::uint32_t> selector) {
  // The layer's numeric value picks the slot, so both tables must follow the order of Layer.
  const auto index = static_cast<std::size_t>(layer);
  if (selector) return exports_.queryEx[index](record, key, offset, length, *selector);
  return exports_.query[index](record, key, offset, length);
}

Record LibraryClient::Read(Layer layer, const std::vector<std::uint8_t>& key, std::uint32_t offset,
                           std::uint32_t length, std::optional<std::uint32_t> selector,
                           std::uint8_t canary) {
  Record record;
  record.layer = layer;
  record.canary = canary;
  // The library writes no further than the end of the record; a guard zone
  // behind it shows a call that did.
  const std::uint32_t size = Info(layer).recordSize;
  record.bytes.assign(size + kGuardBytes, canary);
  std::vector<std::uint8_t> keyBytes = key;
  // The call gets four key bytes whatever the layer: {1} becomes 1, 0, 0, 0, and a longer key is
  // cut.
  keyBytes.resize(4, 0);
  record.status = Call(layer, record.bytes.data(), keyBytes.data(), offset, length, selector);
  for (std::size_t i = size; i < record.bytes.size(); ++i) {
    if (record.bytes[i] != canary) record.overrun = true;
  }
  // Drops the guard zone, which must wait until the check is done.
  record.bytes.resize(size);
  return record;
}

}  // namespace tlx::tool
