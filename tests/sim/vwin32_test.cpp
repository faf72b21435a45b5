// VWIN32's Get Drive Map Info and GetLogicalDrives.
#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace tlx::sim {
namespace {

using namespace testing;

// Each map holds the unit byte, whether the call fails, and whether carry is set. Drives missing
// here, such as F:, are the unknown ones.
Machine Windows98() {
  Machine machine;
  machine.platformId = win::kVerPlatformWin32Windows;
  machine.vwin32.driveMaps['C'] = DriveMap{0x80, false, false};
  machine.vwin32.driveMaps['D'] = DriveMap{0x80, false, true};  // carry, yet the byte says 0x80
  machine.vwin32.driveMaps['E'] = DriveMap{0x81, true, false};  // the call fails
  return machine;
}

TEST(Vwin32, DriveMapInfoSetsCarryForUnknownAndRefusedDrives) {
  SimMachine sim(Windows98());
  const win::Handle vwin32 = sim.CreateFileA("\\\\.\\vwin32", 0, 0, 0, win::kFileFlagDeleteOnClose);
  ASSERT_NE(vwin32, win::kInvalidHandleValue);
  struct Case {
    // Drive numbers count from 1, so C: is 3, whereas the GetLogicalDrives mask below counts bits
    // from 0.
    std::uint32_t drive;
    std::uint32_t eax, ecx;
    std::uint8_t allocation;
    bool ok;
    bool carry;
    std::uint8_t unit;  // dmiInt13Unit afterwards
  };
  const Case cases[] = {
      {3, 0x440D, 0x086F, 16, true, false, 0x80},   // C:
      {4, 0x440D, 0x086F, 16, true, true, 0x80},    // D: carry
      {5, 0x440D, 0x086F, 16, false, false, 0xFF},  // E: the call fails
      {6, 0x440D, 0x086F, 16, true, true, 0xFF},    // F: unknown
      {3, 0x440C, 0x086F, 16, true, true, 0xFF},    // another function
      {3, 0x440D, 0x0860, 16, true, true, 0xFF},    // another minor code
      {3, 0x440D, 0x086F, 15, true, true, 0xFF},    // too small a block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive * 1000 + c.allocation);
    win::DriveMapInfo info{};
    info.dmiAllocationLength = c.allocation;
    // 0xFF is none of the configured unit bytes, so finding it afterwards proves the block was not
    // filled in.
    info.dmiInt13Unit = 0xFF;
    win::DiocRegisters in{};
    in.reg_EBX = c.drive;
    // EDX carries the address of the block, so the answer arrives in `info` and not in the output
    // registers.
    in.reg_EDX = reinterpret_cast<std::uintptr_t>(&info);
    in.reg_ECX = c.ecx;
    in.reg_EAX = c.eax;
    win::DiocRegisters out{};
    std::uint32_t returned = 0;
    const bool ok = sim.DeviceIoControl(vwin32, win::kVwin32DiocDosIoctl, &in, sizeof in, &out,
                                        sizeof out, &returned);
    EXPECT_EQ(ok, c.ok);
    // The output registers are checked only when the call went through. A refusal by DOS is a
    // successful call with carry set, which is why `ok` and `carry` are separate columns.
    if (ok) {
      EXPECT_EQ(returned, sizeof out);
      EXPECT_EQ((out.reg_Flags & win::kCarryFlag) != 0, c.carry);
      EXPECT_EQ(out.reg_EBX, c.drive);
    }
    // Checked for failed calls too: E: is configured with 0x81, yet the byte must stay 0xFF.
    EXPECT_EQ(info.dmiInt13Unit, c.unit);
  }
  EXPECT_TRUE(sim.CloseHandle(vwin32));
}

TEST(Vwin32, LogicalDrivesComeFromTheMachine) {
  Machine machine = Windows98();
  machine.volumes['G'] = Volume{};
  SimMachine sim(machine);
  // C:, D: and E: come from the drive maps and G: from the volumes, giving bits 2, 3, 4 and 6, or
  // 0x5C.
  EXPECT_EQ(sim.GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 6));
  // An explicit mask replaces the computed one instead of adding to it, leaving just C:.
  sim.Edit([](Machine& m) { m.vwin32.logicalDrives = 0x4; });
  EXPECT_EQ(sim.GetLogicalDrives(), 0x4u);

  sim.Edit([](Machine& m) { m.vwin32.opens = false; });
  EXPECT_EQ(sim.CreateFileA("\\\\.\\VWIN32", 0, 0, 0, win::kFileFlagDeleteOnClose),
            win::kInvalidHandleValue);
}

}  // namespace
}  // namespace tlx::sim
