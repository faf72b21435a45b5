// VWIN32 of Windows 95/98/Me: the DOS generic IOCTL Get Drive Map Info
// (Int 21h AX=440Dh, CX=086Fh) through VWIN32_DIOC_DOS_IOCTL, and the
// drive letters GetLogicalDrives reports.
#include <algorithm>
#include <cstring>

#include "sim_machine.h"
#include "sim_state.h"

namespace tlx::sim {
namespace {

using win::DiocRegisters;

constexpr std::size_t kRegistersSize = sizeof(DiocRegisters);
// DOS error codes returned in AX with the carry flag.
constexpr std::uint32_t kDosInvalidFunction = 0x01;
constexpr std::uint32_t kDosInvalidDrive = 0x0F;
constexpr std::uint32_t kDosInvalidData = 0x0D;

// Fills DRIVE_MAP_INFO as far as its 16 bytes go.
void FillDriveMapInfo(std::uint8_t* info, const DriveMap& map) {
  // Writes go to fixed offsets without a bounds check, so the caller must first have seen
  // dmiAllocationLength cover the whole structure.
  info[offsetof(win::DriveMapInfo, dmiInfoLength)] = sizeof(win::DriveMapInfo);
  info[offsetof(win::DriveMapInfo, dmiFlags)] = 0;
  info[offsetof(win::DriveMapInfo, dmiInt13Unit)] = map.int13Unit;
  PutLe(info + offsetof(win::DriveMapInfo, dmiAssociatedDriveMap), 0, 4);
  PutLe(info + offsetof(win::DriveMapInfo, dmiPartitionStartRBA), 63, 8);
}

}  // namespace

// Failures take two routes. A nonzero return is a Win32 error of the whole control call; a DOS
// error still returns 0 and travels in the reply registers, as carry plus a code in AX.
std::uint32_t Vwin32Control(SimMachine::State& state, IoControl& io) {
  if (io.code != win::kVwin32DiocDosIoctl) return win::kErrorInvalidFunction;
  // The dereferences of the reader's results below and the copy to io.out rely on both buffers
  // holding a full register block.
  if (io.inSize < kRegistersSize || io.outSize < kRegistersSize) return win::kErrorInvalidParameter;
  const ByteReader reader(io.in, io.inSize);
  const std::uint32_t ebx = *reader.U32Le(offsetof(DiocRegisters, reg_EBX));
  const std::uint64_t edx = *ReadPointerField(reader, offsetof(DiocRegisters, reg_EDX));
  const std::uint32_t ecx = *reader.U32Le(offsetof(DiocRegisters, reg_ECX));
  std::uint32_t eax = *reader.U32Le(offsetof(DiocRegisters, reg_EAX));
  // Carry is cleared first, so a flag the client left set does not come back as an error.
  std::uint32_t flags = *reader.U32Le(offsetof(DiocRegisters, reg_Flags)) & ~win::kCarryFlag;

  std::uint32_t dosError = 0;
  if ((eax & 0xFFFF) != win::kDosIoctlBlockDevice || (ecx & 0xFFFF) != win::kGetDriveMapInfo) {
    dosError = kDosInvalidFunction;
  } else {
    auto* info = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(edx));
    // BL 3 gives 'A' + 3 - 1 = 'C'; 0 or anything above 26 finds no map and ends as an invalid
    // drive.
    const std::uint32_t drive = ebx & 0xFF;  // BL: 1 is A:
    const auto map = drive >= 1 && drive <= 26
                         ? state.machine.vwin32.driveMaps.find(static_cast<char>('A' + drive - 1))
                         : state.machine.vwin32.driveMaps.end();
    // Tested before the drive, so a short block for an unknown drive yields 0x0D, not 0x0F.
    if (info == nullptr ||
        info[offsetof(win::DriveMapInfo, dmiAllocationLength)] < sizeof(win::DriveMapInfo)) {
      dosError = kDosInvalidData;
    } else if (map == state.machine.vwin32.driveMaps.end()) {
      dosError = kDosInvalidDrive;
    } else if (map->second.callFails) {
      return win::kErrorGenFailure;
    } else {
      // A map that reports carry still leaves its bytes behind, unless it
      // writes none.
      if (map->second.writesBlock) FillDriveMapInfo(info, map->second);
      if (map->second.carry) dosError = kDosInvalidDrive;
    }
  }
  if (dosError != 0) {
    flags |= win::kCarryFlag;
    // Only AX is replaced: EAX 0x0001440D with error 0x0F becomes 0x0001000F.
    eax = (eax & 0xFFFF0000u) | dosError;
  }

  // Starting from the request's registers returns those not changed here as they came in.
  Bytes registers(io.in, io.in + kRegistersSize);
  PutLe(registers.data() + offsetof(DiocRegisters, reg_EAX), eax, 4);
  PutLe(registers.data() + offsetof(DiocRegisters, reg_Flags), flags, 4);
  std::size_t count = kRegistersSize;
  if (io.truncateTo) count = std::min<std::size_t>(count, *io.truncateTo);
  std::memcpy(io.out, registers.data(), count);
  // The override alters only the reported count, not the bytes copied.
  io.returned = state.machine.vwin32.reportedBytes.value_or(static_cast<std::uint32_t>(count));
  return 0;
}

std::uint32_t SimMachine::GetLogicalDrives() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("GetLogicalDrives", {});
  // A truncating fault is passed over here, as this call has no output buffer to shorten.
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return 0;
  }
  const Machine& machine = state_->machine;
  std::uint32_t mask = machine.vwin32.logicalDrives;
  // A zero mask means derive it: volumes C and D set bits 2 and 3, giving 0x0C. A letter in both
  // maps sets its bit once.
  if (mask == 0) {
    const auto add = [&mask](char letter) {
      if (letter >= 'A' && letter <= 'Z') mask |= 1u << (letter - 'A');
    };
    for (const auto& volume : machine.volumes) add(volume.first);
    for (const auto& map : machine.vwin32.driveMaps) add(map.first);
  }
  request.code = mask;
  request.succeeded = true;
  state_->Record(request);
  return mask;
}

}  // namespace tlx::sim
