// The questions the drive-letter mapping asks about the volume of one drive
// letter: its port (and whether that is an IDE channel), the SCSI address
// behind it, and its unit's serial number. The volume is opened for reading
// and writing at the first question whose answer is not known yet and closed
// when the probe ends; answers this build has read are not asked again.
#ifndef TLXSCAN_NTPORT_VOLUME_PROBE_H
#define TLXSCAN_NTPORT_VOLUME_PROBE_H

#include <cstdint>
#include <string>

#include "ntport/build_cache.h"
#include "ntport/drive_address.h"
#include "platform/win_types.h"

namespace tlx {

class VolumeProbe {
 public:
  explicit VolumeProbe(char letter);
  ~VolumeProbe();
  VolumeProbe(const VolumeProbe&) = delete;
  VolumeProbe& operator=(const VolumeProbe&) = delete;

  // False when the volume does not open or no port returns its inquiry data.
  bool Port(std::uint8_t* port, bool* ideChannel);

  // ReadDriveAddress's result through the volume: 0 with the address, else
  // not 0 (ERROR_GEN_FAILURE when the volume does not open).
  std::uint32_t Address(DriveAddress* address);

  // ReadUnitSerialNumber's result through the volume with `skip` (no address),
  // kSerialFailed when the volume does not open.
  std::uint32_t SerialNumber(std::string& serialNumber, std::uint32_t skip);

 private:
  // The open volume, opened on the first call; invalid when it does not open.
  win::Handle Handle();

  char letter_;
  VolumeFacts local_;  // the facts when no build keeps them
  VolumeFacts& facts_;
  bool opened_ = false;
  win::Handle handle_ = win::kInvalidHandleValue;
};

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_VOLUME_PROBE_H
