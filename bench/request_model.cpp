#include "request_model.h"

#include <cstddef>
#include <vector>

namespace tlx::bench {
namespace {

// Drive letters C to Z.
constexpr std::uint64_t kLetters = 24;

// Request counts of the steps, named after the operations that make them.
constexpr std::uint64_t kChooseFamily = 1;      // GetVersionExA
constexpr std::uint64_t kOpenAndClose = 2;      // CreateFileA, CloseHandle
constexpr std::uint64_t kReadInquiryData = 3;   // open, IOCTL_SCSI_GET_INQUIRY_DATA, close
constexpr std::uint64_t kPortRegistry = 7;      // device map: open, Driver, IOAddress, close;
                                                // resource map: open, the .Raw list, close
constexpr std::uint64_t kIdeChannelOfPort = 4;  // device map: open, Driver, IOAddress, close
constexpr std::uint64_t kAbsentPort = 3;        // GetVersionExA, device map open, port open
constexpr std::uint64_t kOneRequest = 1;        // a request on a handle already open

// ReadCacheLifeSeconds: the key open fails, or open, value, close.
std::uint64_t CacheLife(const TreeShape& shape) {
  return shape.longCacheLives ? 3 : 1;
}

// What the build has learned so far; with `keeps` false it forgets everything
// at once, as the build did before it kept what it learned.
class Learned {
 public:
  Learned(const ShapeLayout& layout, bool keeps)
      : keeps_(keeps),
        ports_(layout.drivePort.size() + 256, false),
        ideChannels_(ports_.size(), false),
        volumePorts_(layout.volumeDrive.size(), false),
        volumeSerials_(layout.volumeDrive.size(), false) {}

  // Whether `fact` is known; it is known from now on when the build keeps facts.
  bool Ask(std::vector<bool>& facts, std::size_t fact) {
    const bool known = facts[fact];
    if (keeps_) facts[fact] = true;
    return known;
  }

  // A port's inquiry data through a read-only open.
  std::uint64_t PortInquiry(int port) {
    return Ask(ports_, static_cast<std::size_t>(port)) ? 0 : kReadInquiryData;
  }

  // FindPortOfDrive on a drive or volume of port `port`: the handle's inquiry
  // data, then the inquiry data of ports 0 to `port`, and the port's
  // registry entries when the IDE flag is asked for.
  std::uint64_t FindPortOfDrive(int port, bool ideFlag) {
    std::uint64_t requests = kOneRequest;
    for (int p = 0; p <= port; ++p) requests += PortInquiry(p);
    if (ideFlag && !Ask(ideChannels_, static_cast<std::size_t>(port))) {
      requests += kIdeChannelOfPort;
    }
    return requests;
  }

  bool keeps_;
  std::vector<bool> ports_;
  std::vector<bool> ideChannels_;
  std::size_t drivesKnown = 0;  // drives 0 to drivesKnown - 1 have told their address
  std::vector<bool> volumePorts_;
  std::vector<bool> volumeSerials_;
};

// BuildUnitDeviceName's search for drive `drive`: drives 0 to `drive` are each
// opened, asked for their address (FindPortOfDrive and a TEST UNIT READY)
// and closed, unless the build knows the address already.
std::uint64_t FindPhysicalDrive(const ShapeLayout& layout, std::size_t drive, Learned& learned) {
  std::uint64_t requests = 0;
  for (std::size_t j = 0; j <= drive; ++j) {
    if (j < learned.drivesKnown) continue;
    requests += kOpenAndClose + learned.FindPortOfDrive(layout.drivePort[j], false) + kOneRequest;
  }
  if (learned.keeps_) learned.drivesKnown = drive + 1;
  return requests;
}

// MapDriveLetters of a disk on `port`: every letter without a volume is
// tried; a volume is opened while its port, or (on this disk's port) its
// serial number, is not known, and asked for what is missing.
std::uint64_t MapDriveLetters(const ShapeLayout& layout, int port, Learned& learned) {
  std::uint64_t requests = kLetters - layout.volumeDrive.size();
  for (std::size_t v = 0; v < layout.volumeDrive.size(); ++v) {
    const int volumePort = layout.drivePort[static_cast<std::size_t>(layout.volumeDrive[v])];
    std::uint64_t asked = 0;
    if (!learned.Ask(learned.volumePorts_, v)) {
      asked += learned.FindPortOfDrive(volumePort, true);
    }
    if (volumePort == port && !learned.Ask(learned.volumeSerials_, v)) asked += kOneRequest;
    if (asked != 0) requests += kOpenAndClose + asked;
  }
  return requests;
}

}  // namespace

BuildRequests ExpectedBuildRequests(const TreeShape& shape, bool buildKeepsFacts) {
  const ShapeLayout layout = LayoutOf(shape);
  Learned learned(layout, buildKeepsFacts);
  BuildRequests r;
  r.frame = 1;  // RegisterWindowMessageA

  // Each port: platform choice, registry entries, the port open; then its bus
  // and devices read the inquiry data once each (read and write: never kept).
  r.controllers =
      static_cast<std::uint64_t>(shape.ports) * (kChooseFamily + kPortRegistry + kOpenAndClose) +
      kAbsentPort;
  r.buses = static_cast<std::uint64_t>(shape.ports) * (kChooseFamily + kReadInquiryData);
  r.devices = static_cast<std::uint64_t>(shape.ports) * static_cast<std::uint64_t>(shape.targets) *
              (kChooseFamily + kReadInquiryData);

  std::size_t drive = 0;
  for (int port = 0; port < shape.ports; ++port) {
    const int disks = layout.disksOnPort[static_cast<std::size_t>(port)];
    for (int unit = 0; unit < shape.targets * shape.luns; ++unit) {
      // Every unit: cache life, platform choice, its INQUIRY data from the
      // port's inquiry data, the port's inquiry data again for its device
      // name, then on the open unit the capabilities and the serial number.
      r.units += CacheLife(shape) + kChooseFamily + learned.PortInquiry(port) +
                 learned.PortInquiry(port) + kOpenAndClose + kOneRequest + kOneRequest;
      if (unit >= disks) continue;

      // A disk also sends MODE SENSE on a second handle and one LOG SENSE,
      // and its device name is a physical drive.
      r.units += kOpenAndClose + kOneRequest + kOneRequest;
      r.driveSearch += FindPhysicalDrive(layout, drive, learned);

      // The disk node: cache life, platform choice, the device name again
      // (port inquiry data and the same drive search), its serial number on
      // its drive, then the geometry.
      r.disks += CacheLife(shape) + kChooseFamily + learned.PortInquiry(port) +
                 (kOpenAndClose + kOneRequest) + (kOpenAndClose + kOneRequest);
      r.driveSearch += FindPhysicalDrive(layout, drive, learned);
      r.driveLetters += MapDriveLetters(layout, port, learned);
      ++drive;
    }
  }
  return r;
}

}  // namespace tlx::bench
