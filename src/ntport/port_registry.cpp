#include "ntport/port_registry.h"

#include <array>
#include <optional>

#include "common/controller_numbers.h"
#include "common/no_case.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {
namespace {

constexpr std::uint32_t kValueBufferSize = 256;

using ValueBuffer = std::array<std::uint8_t, kValueBufferSize>;

// An open registry key, closed when it goes out of scope.
class OpenKey {
 public:
  explicit OpenKey(const std::string& path) {
    opened_ = platform::Current().RegOpenKeyExA(win::kHkeyLocalMachine, path.c_str(), win::kKeyRead,
                                                &key_) == win::kErrorSuccess;
  }
  ~OpenKey() {
    if (opened_) platform::Current().RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  bool IsOpen() const { return opened_; }

  // The value's bytes as the query returned them; nothing when the query
  // failed (a value larger than the buffer fails as well).
  std::optional<ByteReader> Query(const char* valueName, ValueBuffer& buffer,
                                  std::uint32_t bufferSize) const {
    std::uint32_t size = bufferSize;
    if (platform::Current().RegQueryValueExA(key_, valueName, nullptr, buffer.data(), &size) !=
        win::kErrorSuccess) {
      return std::nullopt;
    }
    return ByteReader(buffer.data(), size < bufferSize ? size : bufferSize);
  }

 private:
  win::HKey key_ = 0;
  bool opened_ = false;
};

std::uint8_t MapInterfaceType(std::uint32_t interfaceType) {
  switch (interfaceType) {
    case win::resource_list::kIsa:
      return 2;
    case win::resource_list::kEisa:
      return 3;
    case win::resource_list::kPciBus:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

void ReadPortRegistry(std::uint8_t portNumber, std::uint32_t* ioAddress, std::string& driverName,
                      std::uint8_t* interfaceType) {
  const std::string number = std::to_string(portNumber);
  ValueBuffer buffer{};
  {
    const OpenKey deviceMap("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + number);
    if (!deviceMap.IsOpen()) return;

    // The text is what the query returned, up to a zero byte if there is one.
    if (const auto driver = deviceMap.Query("Driver", buffer, kValueBufferSize)) {
      driverName = driver->Text(0, driver->size());
    }

    if (ioAddress != nullptr) {
      // A value shorter than 4 bytes counts as missing.
      if (const auto value = deviceMap.Query("IOAddress", buffer, 4)) {
        if (const auto address = value->U32Le(0)) *ioAddress = *address;
      }
    }
  }
  if (interfaceType == nullptr) return;

  // The driver name comes from the registry: one that holds a backslash would
  // name a key other than its own entry of the resource map.
  if (driverName.find('\\') != std::string::npos) return;
  const OpenKey resourceMap("HARDWARE\\RESOURCEMAP\\ScsiAdapter\\" + driverName);
  if (!resourceMap.IsOpen()) return;
  const std::string valueName = "\\Device\\ScsiPort" + number + ".Raw";
  // CM_RESOURCE_LIST: Count, then the first full resource descriptor, which
  // starts with its InterfaceType. A list too short to hold that counts as missing.
  if (const auto list = resourceMap.Query(valueName.c_str(), buffer, kValueBufferSize)) {
    if (const auto type = list->U32Le(win::resource_list::kFirstInterfaceType)) {
      *interfaceType = MapInterfaceType(*type);
    }
  }
}

bool IsIdeChannel(std::uint32_t ioAddress, const std::string& driverName) {
  return ioAddress == kPrimaryIdeAddress || ioAddress == kSecondaryIdeAddress ||
         EqualNoCase(driverName, "atapi") || EqualNoCase(driverName, "ultra66") ||
         EqualNoCase(driverName, "uniata");
}

}  // namespace tlx
