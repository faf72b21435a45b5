#include "request_model.h"

#include <cstddef>

namespace tlx::bench {
namespace {

// Drive letters C to Z.
constexpr std::uint64_t kLetters = 24;

// Request counts of the steps, named after the operations that make them.
constexpr std::uint64_t kChoosePlatform = 1;    // GetVersionExA
constexpr std::uint64_t kOpenAndClose = 2;      // CreateFileA, CloseHandle
constexpr std::uint64_t kReadInquiryData = 3;   // open, IOCTL_SCSI_GET_INQUIRY_DATA, close
constexpr std::uint64_t kPortRegistry = 7;      // device map: open, Driver, IOAddress, close;
                                                // resource map: open, the .Raw list, close
constexpr std::uint64_t kIdeChannelOfPort = 4;  // device map: open, Driver, IOAddress, close
constexpr std::uint64_t kAbsentPort = 3;        // GetVersionExA, device map open, port open

// ReadCacheLifeSeconds: the key open fails, or open, value, close.
std::uint64_t CacheLife(const TreeShape& shape) {
  return shape.longCacheLives ? 3 : 1;
}

// FindPortOfDrive on a drive or volume of port `port`: the handle's inquiry
// data, then open, inquiry data and close for ports 0 to `port`.
std::uint64_t FindPortOfDrive(int port) {
  return 1 + kReadInquiryData * (port + 1);
}

// BuildUnitDeviceName's search for drive `drive`: drives 0 to `drive` are each
// opened, asked for their address (FindPortOfDrive and a TEST UNIT READY)
// and closed.
std::uint64_t FindPhysicalDrive(const ShapeLayout& layout, std::size_t drive) {
  std::uint64_t requests = 0;
  for (std::size_t j = 0; j <= drive; ++j) {
    requests += kOpenAndClose + FindPortOfDrive(layout.drivePort[j]) + 1;
  }
  return requests;
}

}  // namespace

BuildRequests ExpectedBuildRequests(const TreeShape& shape) {
  const ShapeLayout layout = LayoutOf(shape);
  BuildRequests r;
  r.frame = 1;  // RegisterWindowMessageA

  // Each port: platform choice, registry entries, the port open; then its bus
  // and devices read the inquiry data once each.
  r.controllers =
      static_cast<std::uint64_t>(shape.ports) * (kChoosePlatform + kPortRegistry + kOpenAndClose) +
      kAbsentPort;
  r.buses = static_cast<std::uint64_t>(shape.ports) * (kChoosePlatform + kReadInquiryData);
  r.devices = static_cast<std::uint64_t>(shape.ports) * static_cast<std::uint64_t>(shape.targets) *
              (kChoosePlatform + kReadInquiryData);

  std::size_t drive = 0;
  for (int port = 0; port < shape.ports; ++port) {
    const int disks = layout.disksOnPort[static_cast<std::size_t>(port)];
    for (int unit = 0; unit < shape.targets * shape.luns; ++unit) {
      // Every unit: cache life, platform choice, its INQUIRY data, the port's
      // inquiry data for its device name, then on the open unit the
      // capabilities and the serial number.
      r.units += CacheLife(shape) + kChoosePlatform + kReadInquiryData + kReadInquiryData +
                 kOpenAndClose + 1 + 1;
      if (unit >= disks) continue;

      // A disk also sends MODE SENSE on a second handle and one LOG SENSE,
      // and its device name is a physical drive.
      r.units += kOpenAndClose + 1 + 1;
      const std::uint64_t search = FindPhysicalDrive(layout, drive);
      r.driveSearch += search;

      // The disk node: cache life, platform choice, the device name again
      // (port inquiry data and the same drive search), its serial number on
      // its drive, then the geometry.
      r.disks += CacheLife(shape) + kChoosePlatform + kReadInquiryData + (kOpenAndClose + 1) +
                 (kOpenAndClose + 1);
      r.driveSearch += search;

      // MapDriveLetters: every letter is opened; an existing volume is asked
      // for its port (with the port's registry entries on the match), then
      // for its serial number when it is on this port, and closed.
      r.driveLetters += kLetters - layout.volumeDrive.size();
      for (const int volumeDrive : layout.volumeDrive) {
        const int volumePort = layout.drivePort[static_cast<std::size_t>(volumeDrive)];
        r.driveLetters += kOpenAndClose + FindPortOfDrive(volumePort) + kIdeChannelOfPort +
                          (volumePort == port ? 1 : 0);
      }
      ++drive;
    }
  }
  return r;
}

}  // namespace tlx::bench
