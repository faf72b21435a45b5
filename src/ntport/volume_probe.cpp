#include "ntport/volume_probe.h"

#include "ntport/device_names.h"
#include "ntport/open_modes.h"
#include "ntport/serial_number.h"

namespace tlx {
namespace {

VolumeFacts& FactsOf(char letter, VolumeFacts& local) {
  BuildCache* cache = ActiveBuildCache();
  return cache ? cache->Volume(letter) : local;
}

}  // namespace

// `facts_` may refer to this object's own `local_`, so a copied probe would point into the one it
// came from.
VolumeProbe::VolumeProbe(char letter) : letter_(letter), facts_(FactsOf(letter, local_)) {}

VolumeProbe::~VolumeProbe() {
  CloseDevice(handle_);
}

// `opened_` records the attempt, not its success: a volume that failed to open is not tried again
// by this probe.
win::Handle VolumeProbe::Handle() {
  if (!opened_) {
    handle_ = OpenForReadWrite(VolumeName(letter_));
    opened_ = true;
  }
  return handle_;
}

bool VolumeProbe::Port(std::uint8_t* port, bool* ideChannel) {
  if (!facts_.port) {
    const win::Handle volume = Handle();
    if (volume == win::kInvalidHandleValue) return false;
    std::uint8_t found = 0;
    std::uint32_t ide = 0;
    std::optional<ScsiAddress> own;
    if (!FindPortOfDrive(volume, &found, &ide, &own)) return false;
    facts_.port = found;
    facts_.ideChannel = ide != 0;
    // A volume that told its own address needs no pass-through for it.
    if (own) facts_.address = DriveAddress{found, *own};
  }
  *port = *facts_.port;
  *ideChannel = facts_.ideChannel;
  return true;
}

std::uint32_t VolumeProbe::Address(DriveAddress* address) {
  if (!facts_.address) {
    const win::Handle volume = Handle();
    if (volume == win::kInvalidHandleValue) return win::kErrorGenFailure;
    DriveAddress read;
    std::uint32_t result = 0;
    if (facts_.port) {
      // The port is the one the volume's inquiry data gave: only the pass-through is new.
      read.portNumber = *facts_.port;
      result = ReadUnitAddress(volume, &read.unit);
    } else {
      result = ReadDriveAddress(volume, &read);
    }
    if (result != 0) return result;
    facts_.address = read;
  }
  *address = *facts_.address;
  return 0;
}

std::uint32_t VolumeProbe::SerialNumber(std::string& serialNumber, std::uint32_t skip) {
  if (skip == 0 && facts_.serialNumber) {
    serialNumber = *facts_.serialNumber;
    return kSerialRead;
  }
  // A skipped read must not open the volume. The invalid handle is harmless there, since
  // ReadUnitSerialNumber clears the text and returns before using it.
  const win::Handle volume = skip != 0 ? win::kInvalidHandleValue : Handle();
  if (skip == 0 && volume == win::kInvalidHandleValue) return kSerialFailed;
  const std::uint32_t result = ReadUnitSerialNumber(volume, serialNumber, skip);
  if (skip == 0 && result == kSerialRead) facts_.serialNumber = serialNumber;
  return result;
}

}  // namespace tlx
