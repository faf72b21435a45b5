// What one tree build has already learned from the port and disk drivers:
// each port's inquiry data and whether its registry entries name an IDE
// channel, each physical drive's SCSI address, and each drive letter's port,
// address and serial number. The physical-drive search of every disk and the
// drive-letter mapping of every disk ask for the same facts again and again;
// within a build each is asked once.
//
// Only answers that succeeded are kept. A request that fails (a device that
// does not open, a request the driver refuses, a drive or volume that matches
// no port) is sent again by the next search that needs it, exactly as if
// nothing were kept. The cache lives from the start to the end of one build,
// under the registry lock; outside a build there is none and every search
// asks the hardware.
#ifndef TLXSCAN_NTPORT_BUILD_CACHE_H
#define TLXSCAN_NTPORT_BUILD_CACHE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ntport/drive_address.h"
#include "ntport/inquiry_requests.h"
#include "platform/win_types.h"

namespace tlx {

// What a drive letter's volume told: its port and whether that is an IDE
// channel, the address the port driver fills into a pass-through through it,
// and its unit's serial number.
struct VolumeFacts {
  std::optional<std::uint8_t> port;
  bool ideChannel = false;
  std::optional<DriveAddress> address;
  std::optional<std::string> serialNumber;
};

class BuildCache {
 public:
  const InquiryDataReply* PortInquiry(std::uint8_t port) const;
  void KeepPortInquiry(std::uint8_t port, const std::uint8_t* data, std::uint32_t returned);

  std::optional<bool> PortIsIdeChannel(std::uint8_t port) const;
  void KeepPortIsIdeChannel(std::uint8_t port, bool ide);

  const DriveAddress* PhysicalDrive(unsigned number) const;
  void KeepPhysicalDrive(unsigned number, const DriveAddress& address);

  // The facts of one drive letter, empty until a search keeps one.
  VolumeFacts& Volume(char letter) {
    if (letter >= 'A' && letter <= 'Z') return letters_[static_cast<std::size_t>(letter - 'A')];
    return otherVolumes_[letter];
  }

 private:
  std::map<std::uint8_t, InquiryDataReply> ports_;
  std::map<std::uint8_t, bool> ideChannels_;
  std::map<unsigned, DriveAddress> drives_;
  // Every build asks about every letter: held in place, not allocated.
  std::array<VolumeFacts, 26> letters_;
  std::map<char, VolumeFacts> otherVolumes_;
};

// The cache of the build in progress; null outside a build.
BuildCache* ActiveBuildCache();

// Opens a cache for the tree build that runs in its lifetime; the build's
// facts are forgotten when it ends. Scopes do not nest.
class BuildCacheScope {
 public:
  BuildCacheScope();
  ~BuildCacheScope();
  BuildCacheScope(const BuildCacheScope&) = delete;
  BuildCacheScope& operator=(const BuildCacheScope&) = delete;

 private:
  BuildCache cache_;
};

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_BUILD_CACHE_H
