/*
 * Finds the drives on an Int 13h unit by asking VWIN32 for the drive map of each existing drive
 * letter and collecting the matches in a bit mask.
 */
#include "disk/drive_map.h"

#include <cstddef>

#include "platform/byte_reader.h"
#include "platform/platform.h"
#include "platform/win_types.h"

namespace tlx {
namespace {

constexpr std::uint32_t kDriveBits = 32;

}  // namespace

std::uint32_t MapInt13UnitToDriveLetters(std::uint8_t unit) {
  platform::Platform& os = platform::Current();
  const win::Handle vwin32 =
      os.CreateFileA(win::kVwin32DeviceName, 0, 0, 0, win::kFileFlagDeleteOnClose);
  if (vwin32 == win::kInvalidHandleValue) return 0;
  const std::uint32_t drives = os.GetLogicalDrives();

  win::DriveMapInfo info{};
  win::DiocRegisters in{};
  in.reg_EBX = 1;  // drive number 1 is A:
  in.reg_EDX = reinterpret_cast<std::uintptr_t>(&info);
  in.reg_ECX = win::kGetDriveMapInfo;
  in.reg_EAX = win::kDosIoctlBlockDevice;
  std::uint32_t letters = 0;
  // EBX advances in the loop header, so skipped drives keep it in step with the bit: bit 2 goes
  // with drive number 3, C:.
  for (std::uint32_t bit = 0; bit < kDriveBits; ++bit, ++in.reg_EBX) {
    if ((drives & (1u << bit)) == 0) continue;
    // A fresh block for every drive: a unit left by the previous drive never counts.
    info = win::DriveMapInfo{};
    info.dmiAllocationLength = sizeof info;
    win::DiocRegisters out{};
    std::uint32_t returned = 0;
    if (!os.DeviceIoControl(vwin32, win::kVwin32DiocDosIoctl, &in, sizeof in, &out, sizeof out,
                            &returned)) {
      continue;
    }
    // Only the bytes the driver returned are readable, so a reply too short to hold the flags
    // skips the drive.
    const ByteReader registers(reinterpret_cast<const std::uint8_t*>(&out),
                               returned < sizeof out ? returned : sizeof out);
    const auto flags = registers.U32Le(offsetof(win::DiocRegisters, reg_Flags));
    // A set carry flag means the DOS call itself failed, even though DeviceIoControl succeeded.
    if (!flags || (*flags & win::kCarryFlag) != 0) continue;
    if (info.dmiInt13Unit == unit) letters |= 1u << bit;
  }
  os.CloseHandle(vwin32);
  return letters;
}

}  // namespace tlx
