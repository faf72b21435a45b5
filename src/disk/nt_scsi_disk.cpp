/*
 * Discovers a disk on Windows NT and keeps the result in attributes_. The constructor settles the
 * physical drive's name first, because both the letter search and the measurement open the disk by
 * that name. Later calls to RefreshSize update only the size fields and leave the drive letters as
 * first found.
 */
#include "disk/nt_scsi_disk.h"

#include "ntport/drive_address.h"
#include "ntport/open_modes.h"
#include "ntport/serial_number.h"
#include "ntport/unit_device_name.h"
#include "ntport/volume_probe.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"

namespace tlx {
namespace {

namespace dg = win::disk_geometry;

constexpr int kBytesPerMegabyteShift = 20;

}  // namespace

// For example, 1000 cylinders x 255 tracks x 63 sectors x 512 bytes is 8,225,280,000 bytes, which
// gives 7844; the remainder is dropped.
std::uint32_t GeometrySizeMb(std::int64_t cylinders, std::uint32_t tracksPerCylinder,
                             std::uint32_t sectorsPerTrack, std::uint32_t bytesPerSector) {
  // Unsigned arithmetic wraps where the signed product would overflow; the
  // bits are the same as the signed product's whenever that one fits.
  const std::uint64_t product = std::uint64_t{bytesPerSector} * sectorsPerTrack *
                                tracksPerCylinder * static_cast<std::uint64_t>(cylinders);
  const bool negative = (product >> 63) != 0;
  // Complementing before and after the shift fills the top with sign bits without shifting a
  // signed value: -512 becomes 511, then 0, then all ones, which is -1.
  const std::uint64_t shifted =
      negative ? ~(~product >> kBytesPerMegabyteShift) : product >> kBytesPerMegabyteShift;
  return static_cast<std::uint32_t>(shifted);
}

CNtScsiDisk::CNtScsiDisk(const UnitAddress& address, const std::string* deviceName)
    : deviceName_(deviceName ? *deviceName : std::string()) {
  DiskAttributes& a = attributes_;
  CopyUnitAddress(address, a);
  // A name handed in is used as it is; only a null or empty one is built from the address.
  if (deviceName_.empty()) {
    BuildUnitDeviceName(deviceName_, a.portNumber, a.pathId, a.targetId, a.lun);
  }
  // A disk without a physical drive is not there.
  if (deviceName_.empty()) return;
  a.present = true;
  MapDriveLetters();
  RefreshSize();
}

void CNtScsiDisk::MapDriveLetters() {
  std::string serial;
  const DiskAttributes& a = attributes_;
  const std::uint32_t serialResult = ReadSerialNumberByName(deviceName_, serial, a.ideFlag);
  // A disk without a serial number of its own (an IDE disk among them) is
  // recognised by its address.
  const bool byAddress = serialResult != kSerialRead || serial.empty();

  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    VolumeProbe volume(letter);
    std::uint8_t volumePort = 0;
    bool volumeIde = false;
    bool onDisk = false;
    // The port is compared first, so volumes on other ports cost no address or serial number
    // request.
    if (volume.Port(&volumePort, &volumeIde) && volumePort == a.portNumber) {
      if (byAddress) {
        DriveAddress address;
        onDisk = volume.Address(&address) == 0 && address.portNumber == a.portNumber &&
                 address.unit.pathId == a.pathId && address.unit.targetId == a.targetId &&
                 address.unit.lun == a.lun;
      } else if (!volumeIde) {
        // By serial number, a volume whose port reports IDE never matches.
        std::string volumeSerial;
        onDisk =
            volume.SerialNumber(volumeSerial, a.ideFlag) == kSerialRead && volumeSerial == serial;
      }
    }
    // C sets bit 2 (0x4) and Z sets bit 25, the same layout the ASPI disk uses.
    if (onDisk) attributes_.driveLetters |= std::uint32_t{1} << (letter - 'A');
  }
}

std::uint32_t CNtScsiDisk::RefreshSize() {
  DiskAttributes& a = attributes_;
  const win::Handle drive = OpenForReadWrite(deviceName_);
  if (drive == win::kInvalidHandleValue) return a.sizeMb;

  std::uint8_t geometry[dg::kSize] = {};
  std::uint32_t returned = 0;
  const bool ok = platform::Current().DeviceIoControl(
      drive, win::kIoctlDiskGetDriveGeometry, nullptr, 0, geometry, sizeof(geometry), &returned);
  const ByteReader reply(geometry, sizeof(geometry));
  const std::uint32_t mediaType = reply.U32Le(dg::kMediaType).value_or(0);
  // Success alone is not enough: the reply must have exactly the structure's size and name a fixed
  // or removable disk, not a floppy format or an unknown medium.
  if (ok && returned == dg::kSize &&
      (mediaType == dg::kFixedMedia || mediaType == dg::kRemovableMedia)) {
    a.bytesPerSector = *reply.U32Le(dg::kBytesPerSector);
    a.sizeMb = GeometrySizeMb(*reply.I64Le(dg::kCylinders), *reply.U32Le(dg::kTracksPerCylinder),
                              *reply.U32Le(dg::kSectorsPerTrack), a.bytesPerSector);
  } else {
    // bytesPerSector keeps its earlier value here; only the size is cleared.
    a.sizeMb = 0;
  }
  CloseDevice(drive);
  return a.sizeMb;
}

}  // namespace tlx
