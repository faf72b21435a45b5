#include "disk/nt_scsi_disk.h"

#include "ntport/device_names.h"
#include "ntport/drive_address.h"
#include "ntport/open_modes.h"
#include "ntport/serial_number.h"
#include "ntport/unit_device_name.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"

namespace tlx {
namespace {

namespace dg = win::disk_geometry;

constexpr std::uint32_t kUnsetWord = 0xFFFFFFFFu;
constexpr int kBytesPerMegabyteShift = 20;

}  // namespace

std::uint32_t GeometrySizeMb(std::int64_t cylinders, std::uint32_t tracksPerCylinder,
                             std::uint32_t sectorsPerTrack, std::uint32_t bytesPerSector) {
  // Unsigned arithmetic wraps where the signed product would overflow; the
  // bits are the same as the signed product's whenever that one fits.
  const std::uint64_t product = std::uint64_t{bytesPerSector} * sectorsPerTrack *
                                tracksPerCylinder * static_cast<std::uint64_t>(cylinders);
  const bool negative = (product >> 63) != 0;
  const std::uint64_t shifted =
      negative ? ~(~product >> kBytesPerMegabyteShift) : product >> kBytesPerMegabyteShift;
  return static_cast<std::uint32_t>(shifted);
}

CNtScsiDisk::CNtScsiDisk(std::uint8_t portNumber, std::uint8_t pathId, std::uint8_t targetId,
                         std::uint8_t lun, std::uint32_t ideFlag, const std::string* deviceName)
    : portNumber_(portNumber),
      pathId_(pathId),
      targetId_(targetId),
      lun_(lun),
      deviceName_(deviceName ? *deviceName : std::string()),
      ideFlag_(ideFlag) {
  fixedWords_.fill(kUnsetWord);
  Refresh();
}

std::uint32_t CNtScsiDisk::GetFixedWord(int index) const {
  if (index < 1 || index > static_cast<int>(fixedWords_.size())) return kUnsetWord;
  return fixedWords_[static_cast<std::size_t>(index - 1)];
}

std::uint8_t CNtScsiDisk::GetFixedByte(int index) const {
  if (index < 1 || index > static_cast<int>(fixedBytes_.size())) return 0;
  return fixedBytes_[static_cast<std::size_t>(index - 1)];
}

bool CNtScsiDisk::EnsureDeviceName() {
  if (deviceName_.empty()) {
    BuildUnitDeviceName(deviceName_, portNumber_, pathId_, targetId_, lun_);
  }
  if (deviceName_.empty()) present_ = 0;
  return !deviceName_.empty();
}

void CNtScsiDisk::Refresh() {
  fixedWords_.fill(kUnsetWord);
  bytesPerSector_ = kUnsetWord;
  fixedBytes_ = {0, 0, 1, 1};
  sizeMB_ = 0;
  driveLetters_ = 0;
  if (!EnsureDeviceName()) return;
  MapDriveLetters();
  RefreshSize();
}

void CNtScsiDisk::MapDriveLetters() {
  std::string serial;
  const std::uint32_t serialResult = ReadSerialNumberByName(deviceName_, serial, ideFlag_);
  // A disk without a serial number of its own (an IDE disk among them) is
  // recognised by its address.
  const bool byAddress = serialResult != kSerialRead || serial.empty();

  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const win::Handle volume = OpenForReadWrite(VolumeName(letter));
    if (volume == win::kInvalidHandleValue) continue;
    std::uint8_t volumePort = 0;
    std::uint32_t volumeIde = 0;
    bool onDisk = false;
    if (FindPortOfDrive(volume, &volumePort, &volumeIde) && volumePort == portNumber_) {
      if (byAddress) {
        std::uint8_t port = 0;
        std::uint8_t target = 0;
        std::uint8_t lun = 0;
        onDisk = GetDriveScsiAddress(volume, &port, &target, &lun) == 0 && port == portNumber_ &&
                 target == targetId_ && lun == lun_;
      } else if (volumeIde == 0) {
        std::string volumeSerial;
        onDisk = ReadUnitSerialNumber(volume, volumeSerial, ideFlag_) == kSerialRead &&
                 volumeSerial == serial;
      }
    }
    if (onDisk) driveLetters_ |= std::uint32_t{1} << (letter - 'A');
    CloseDevice(volume);
  }
}

std::uint32_t CNtScsiDisk::RefreshSize() {
  if (!EnsureDeviceName()) return sizeMB_;
  const win::Handle drive = OpenForReadWrite(deviceName_);
  if (drive == win::kInvalidHandleValue) return sizeMB_;

  std::uint8_t geometry[dg::kSize] = {};
  std::uint32_t returned = 0;
  const bool ok = platform::Current().DeviceIoControl(
      drive, win::kIoctlDiskGetDriveGeometry, nullptr, 0, geometry, sizeof(geometry), &returned);
  const ByteReader reply(geometry, sizeof(geometry));
  const std::uint32_t mediaType = reply.U32Le(dg::kMediaType).value_or(0);
  if (ok && returned == dg::kSize &&
      (mediaType == dg::kFixedMedia || mediaType == dg::kRemovableMedia)) {
    bytesPerSector_ = *reply.U32Le(dg::kBytesPerSector);
    sizeMB_ = GeometrySizeMb(*reply.I64Le(dg::kCylinders), *reply.U32Le(dg::kTracksPerCylinder),
                             *reply.U32Le(dg::kSectorsPerTrack), bytesPerSector_);
  } else {
    sizeMB_ = 0;
  }
  CloseDevice(drive);
  return sizeMB_;
}

}  // namespace tlx
