/*
 * Reads a cache life in seconds from a DWORD under the library's HKEY_LOCAL_MACHINE key, falling
 * back to the default when the key or the value cannot be used.
 */
#include "common/cache_config.h"

#include "platform/byte_reader.h"
#include "platform/platform.h"

namespace tlx {
namespace {

constexpr const char* kConfigKey = TLXSCAN_REGISTRY_KEY;

}  // namespace

std::uint32_t ReadCacheLifeSeconds(const char* valueName) {
  platform::Platform& os = platform::Current();
  std::uint32_t life = kDefaultCacheLifeSeconds;
  win::HKey key = 0;
  if (os.RegOpenKeyExA(win::kHkeyLocalMachine, kConfigKey, win::kKeyRead, &key) !=
      win::kErrorSuccess) {
    return life;
  }
  std::uint8_t data[4] = {};
  std::uint32_t type = win::kRegNone;
  // In: the room in `data`; out: the value's size. A larger value makes the query fail, so the
  // default stays.
  std::uint32_t size = sizeof(data);
  if (os.RegQueryValueExA(key, valueName, &type, data, &size) == win::kErrorSuccess &&
      type == win::kRegDword) {
    // A shorter value than a DWORD leaves the default.
    life = ByteReader(data, size < sizeof(data) ? size : sizeof(data)).U32Le(0).value_or(life);
  }
  os.RegCloseKey(key);
  return life;
}

}  // namespace tlx
