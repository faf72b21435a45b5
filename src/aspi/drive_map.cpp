#include "aspi/drive_map.h"

#include <cstddef>

#include "platform/byte_reader.h"
#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {
namespace {

constexpr std::uint32_t kDriveBits = 32;

// The maps of the build in progress, null outside a build; set and cleared
// under the registry lock.
std::optional<DriveMaps>* active = nullptr;

std::uint32_t LettersOfUnit(const DriveMaps& maps, std::uint8_t unit) {
  std::uint32_t letters = 0;
  for (std::uint32_t bit = 0; bit < kDriveBits; ++bit) {
    if (maps.units[bit] == unit) letters |= 1u << bit;
  }
  return letters;
}

}  // namespace

bool ReadDriveMaps(DriveMaps& maps) {
  platform::Platform& os = platform::Current();
  const win::Handle vwin32 =
      os.CreateFileA(win::kVwin32DeviceName, 0, 0, 0, win::kFileFlagDeleteOnClose);
  if (vwin32 == win::kInvalidHandleValue) return false;
  const std::uint32_t drives = os.GetLogicalDrives();

  DriveMaps read;
  win::DriveMapInfo info{};
  win::DiocRegisters in{};
  in.reg_EBX = 1;  // drive number 1 is A:
  in.reg_EDX = reinterpret_cast<std::uintptr_t>(&info);
  in.reg_ECX = win::kGetDriveMapInfo;
  in.reg_EAX = win::kDosIoctlBlockDevice;
  for (std::uint32_t bit = 0; bit < kDriveBits; ++bit, ++in.reg_EBX) {
    if ((drives & (1u << bit)) == 0) continue;
    // A fresh block for every drive: a unit left by the previous drive never counts.
    info = win::DriveMapInfo{};
    info.dmiAllocationLength = sizeof info;
    // Carry set beforehand: registers VWIN32 did not write read as a failure.
    // The byte count it reports is not relied on.
    win::DiocRegisters out{};
    out.reg_Flags = win::kCarryFlag;
    std::uint32_t returned = 0;
    if (!os.DeviceIoControl(vwin32, win::kVwin32DiocDosIoctl, &in, sizeof in, &out, sizeof out,
                            &returned)) {
      continue;
    }
    const ByteReader registers(reinterpret_cast<const std::uint8_t*>(&out), sizeof out);
    const auto flags = registers.U32Le(offsetof(win::DiocRegisters, reg_Flags));
    if (!flags || (*flags & win::kCarryFlag) != 0) continue;
    read.units[bit] = info.dmiInt13Unit;
  }
  os.CloseHandle(vwin32);
  maps = read;
  return true;
}

std::uint32_t MapInt13UnitToDriveLetters(std::uint8_t unit) {
  if (active) {
    if (!*active) {
      DriveMaps maps;
      if (!ReadDriveMaps(maps)) return 0;
      *active = maps;
    }
    return LettersOfUnit(**active, unit);
  }
  DriveMaps maps;
  return ReadDriveMaps(maps) ? LettersOfUnit(maps, unit) : 0;
}

DriveMapScope::DriveMapScope() {
  active = &maps_;
}

DriveMapScope::~DriveMapScope() {
  active = nullptr;
}

}  // namespace tlx
