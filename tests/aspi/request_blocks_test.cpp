// What the request blocks put into their SRBs and copy back: the CDBs and
// transfer lengths of the fixed commands, the bytes they clear, the bounce
// buffer of a misaligned data buffer, and the host adapter inquiry record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "aspi/aspi_library.h"
#include "aspi/srb_commands.h"
#include "aspi/srb_exec.h"
#include "aspi/srb_queries.h"
#include "platform/byte_reader.h"
#include "platform/win_types.h"
#include "support/aspi_machines.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The view spans a whole execute-SCSI-command SRB, so pass only blocks that hold one: a block with
// a smaller SRB would be read past its end.
ByteReader SrbOf(CSrb& block) {
  return ByteReader(block.GetSrb(), sizeof(win::SrbExecScsiCmd));
}

// Copied as bytes, since the SRB is seen only as a byte array here and the pointer field need not
// be aligned for a direct read.
std::uint8_t* BufferPointerOf(CSrb& block) {
  std::uint8_t* pointer = nullptr;
  std::memcpy(&pointer, block.GetSrb() + offsetof(win::SrbExecScsiCmd, SRB_BufPointer),
              sizeof pointer);
  return pointer;
}

// The length comes from the SRB itself, so comparing the result with an expected CDB checks
// SRB_CDBLen as well as the bytes.
Bytes CdbOf(CSrb& block) {
  const ByteReader srb = SrbOf(block);
  const std::uint8_t length = *srb.U8(offsetof(win::SrbExecScsiCmd, SRB_CDBLen));
  const std::uint8_t* cdb = srb.data() + offsetof(win::SrbExecScsiCmd, CDBByte);
  return Bytes(cdb, cdb + length);
}

class RequestBlockTest : public LibraryTest {};

// The blocks are only built here, never submitted: the CDB, the lengths, the flags and the
// clearing must all be in place once the constructor returns.
TEST_F(RequestBlockTest, FixedCommandsBuildTheirCdbsAndClearTheCallersBuffer) {
  Load(AspiMachine(sim::AspiCompletion::Posted));
  using Make = std::function<std::unique_ptr<CSrb>(std::uint8_t * buffer)>;
  // bufLen is what the SRB must carry, and cleared is how many bytes of the caller's buffer become
  // zero; both can differ from the length given to the constructor and from the one in the CDB.
  struct Row {
    const char* what;
    Make make;
    std::uint8_t lun;
    Bytes cdb;
    std::uint32_t bufLen;
    std::size_t cleared;
  };
  // The LUN sits in the top three bits of CDB byte 1: LUN 2 gives 2 << 5 = 0x40, LUN 1 gives 0x20.
  // In LOG SENSE, 0x6F is page control 1 in the top two bits (0x40) plus page 2Fh. The lengths may
  // part: MODE SENSE asks for 0x10 = 16 bytes with a 24-byte transfer, READ CAPACITY takes 8 bytes
  // of the 512 offered, and 300 = 0x12C leaves only 0x2C in the one-byte CDB field while the SRB
  // keeps 300.
  const Row rows[] = {
      {"INQUIRY, LUN 2",
       [](std::uint8_t* b) { return std::make_unique<CSrbInquiry>(1, 3, 2, b, 36); },
       2,
       {0x12, 0x40, 0x00, 0x00, 0x24, 0x00},
       36,
       36},
      {"serial number page",
       [](std::uint8_t* b) { return std::make_unique<CSrbUnitSerialNumber>(1, 3, 0, b, 44); },
       0,
       {0x12, 0x01, 0x80, 0x00, 0x2C, 0x00},
       44,
       44},
      {"LOG SENSE",
       [](std::uint8_t* b) { return std::make_unique<CSrbLogSenseIE>(1, 3, 0, b, 10); },
       0,
       {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00},
       10,
       10},
      {"MODE SENSE",
       [](std::uint8_t* b) { return std::make_unique<CSrbModeSenseIE>(1, 3, 0, b, 24); },
       0,
       {0x1A, 0x00, 0x1C, 0x00, 0x10, 0x00},
       24,
       24},
      {"READ CAPACITY, LUN 1",
       [](std::uint8_t* b) { return std::make_unique<CSrbReadCapacity>(1, 3, 1, b, 512); },
       1,
       {0x25, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       8,
       8},
      {"INQUIRY of length 300",
       [](std::uint8_t* b) { return std::make_unique<CSrbInquiry>(1, 3, 0, b, 300); },
       0,
       {0x12, 0x00, 0x00, 0x00, 0x2C, 0x00},
       300,
       300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Longer than the longest transfer, 300 bytes, and filled with a value that is not zero, so
    // that cleared and untouched bytes can be told apart.
    Bytes buffer(512, 0xA5);
    const std::unique_ptr<CSrb> block = row.make(buffer.data());
    ASSERT_TRUE(block->IsReady());
    const ByteReader srb = SrbOf(*block);
    EXPECT_EQ(srb.U8(offsetof(win::SrbHeader, SRB_Cmd)), win::kScExecScsiCmd);
    EXPECT_EQ(srb.U8(offsetof(win::SrbHeader, SRB_HaId)), 1);
    // The posting flag goes with the completion routine checked below; a block without a semaphore
    // is sent with the direction flag alone.
    EXPECT_EQ(srb.U8(offsetof(win::SrbHeader, SRB_Flags)), win::kSrbPosting | win::kSrbDirIn);
    EXPECT_EQ(srb.U8(offsetof(win::SrbExecScsiCmd, SRB_Target)), 3);
    EXPECT_EQ(srb.U8(offsetof(win::SrbExecScsiCmd, SRB_Lun)), row.lun);
    EXPECT_EQ(srb.U32Le(offsetof(win::SrbExecScsiCmd, SRB_BufLen)), row.bufLen);
    EXPECT_EQ(srb.U8(offsetof(win::SrbExecScsiCmd, SRB_SenseLen)), 14);
    EXPECT_EQ(CdbOf(*block), row.cdb);
    // The transfer goes through a buffer of the block's own.
    EXPECT_NE(BufferPointerOf(*block), nullptr);
    EXPECT_NE(BufferPointerOf(*block), buffer.data());
    EXPECT_NE(block->GetCompletionRoutine(), nullptr);
    // For READ CAPACITY this means bytes 0 to 7 are zero and bytes 8 to 511 still hold 0xA5,
    // although the caller offered all 512.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], i < row.cleared ? 0x00 : 0xA5) << "byte " << i;
    }
  }
}

// The general block, unlike the fixed commands, takes the caller's buffer directly when its
// address fits the alignment mask, and goes through a copy of its own when it does not.
TEST_F(RequestBlockTest, AMisalignedBufferIsBouncedInAndOut) {
  sim::SimMachine& sim = Load(AspiMachine(sim::AspiCompletion::Immediate));
  const std::uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, 36, 0x00};
  alignas(8) std::uint8_t storage[64];
  // Each byte holds its own index. The data occupy storage[1] to storage[36], so storage[37] still
  // being 37 shows that the copy back stopped in time.
  for (std::size_t i = 0; i < sizeof storage; ++i) storage[i] = static_cast<std::uint8_t>(i);
  std::uint8_t* const odd = storage + 1;

  ExecScsiParams params{};
  params.targetId = 1;
  params.srbFlags = win::kSrbPosting | win::kSrbDirIn;
  params.dataLength = 36;
  params.dataBuffer = odd;
  params.cdbLength = sizeof cdb;
  params.cdb = cdb;
  // The mask names the address bits that must be zero: 3 asks for a multiple of 4, and storage + 1
  // leaves a remainder of 1.
  params.alignmentMask = 3;
  CSrbExecScsiCmd block(params);
  ASSERT_TRUE(block.IsReady());
  std::uint8_t* const bounce = BufferPointerOf(block);
  EXPECT_NE(bounce, odd);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bounce) % 4, 0u);
  EXPECT_EQ(std::memcmp(bounce, odd, 36), 0);  // copied in before the submission

  CAspiLibrary aspi;
  // The request completes at once, so SendCommand itself copies the results and no call to
  // CopyResults is needed before the buffer is read.
  ASSERT_EQ(aspi.SendCommand(block), SS_COMP);
  EXPECT_EQ(ByteReader(odd, 36).Text(8, 8), "BRISANDO");  // and back by CopyResults
  EXPECT_EQ(storage[37], 37);                             // nothing beyond the data length
  EXPECT_EQ(AspiRequests(sim, win::kScExecScsiCmd), 1u);

  // A mask that the buffer meets, or none, takes the caller's buffer.
  params.alignmentMask = 0;
  CSrbExecScsiCmd unmasked(params);
  EXPECT_EQ(BufferPointerOf(unmasked), odd);
  params.dataBuffer = storage;
  params.alignmentMask = 7;
  // storage is aligned to 8 bytes, so its address has none of the bits of mask 7 set and no bounce
  // buffer is needed.
  CSrbExecScsiCmd aligned(params);
  EXPECT_EQ(BufferPointerOf(aligned), storage);

  // A CDB longer than 16 bytes is never submitted.
  params.cdbLength = 17;
  // Only the stated length grows; the array behind params.cdb still has six bytes.
  CSrbExecScsiCmd tooLong(params);
  EXPECT_FALSE(tooLong.IsReady());
  EXPECT_EQ(aspi.SendCommand(tooLong), SS_INVALID_CMD);
  EXPECT_EQ(AspiRequests(sim, win::kScExecScsiCmd), 1u);
}

// Two adapters with different ids and names, so that a block which ignored haId would return the
// wrong record.
TEST_F(RequestBlockTest, HostAdapterInquiryRecord) {
  sim::Machine machine = AspiMachine(sim::AspiCompletion::Immediate);
  sim::AspiAdapter second = machine.aspi.adapters[0];
  // Ten bytes, with a 0x01 before the last letter: the identifier has to be copied as raw bytes,
  // whatever they are.
  std::memcpy(second.identifier.data(), "ESDI_506\x01Z", 10);
  second.scsiId = 5;
  machine.aspi.adapters.push_back(second);
  Load(machine);
  CAspiLibrary aspi;

  HostAdapterInfo first{};
  CSrbHaInquiry firstBlock(first);
  ASSERT_EQ(aspi.SendCommand(firstBlock), SS_COMP);
  EXPECT_EQ(first.scsiId, 7);
  EXPECT_STREQ(first.identifier, "aic78xx");

  HostAdapterInfo info{};
  info.haId = 1;
  CSrbHaInquiry block(info);
  ASSERT_EQ(aspi.SendCommand(block), SS_COMP);
  EXPECT_EQ(info.scsiId, 5);
  EXPECT_EQ(std::memcmp(info.identifier, "ESDI_506\x01Z\0", 11), 0);  // bytes after a NUL kept
  // The identifier takes 16 bytes from the manager and one more that stays zero, so even a full
  // name ends as a C string.
  EXPECT_EQ(info.identifier[16], 0);

  // Adapters 0 and 1 exist, so number 2 is the first the manager refuses.
  HostAdapterInfo beyond{};
  beyond.haId = 2;
  CSrbHaInquiry failing(beyond);
  EXPECT_EQ(aspi.SendCommand(failing), win::kSsInvalidHa);
  EXPECT_EQ(beyond.identifier[0], 0);  // nothing copied
}

TEST_F(RequestBlockTest, DeviceTypeAndDiskInformation) {
  sim::Machine machine = AspiMachine(sim::AspiCompletion::Immediate);
  sim::AspiTarget& disk = machine.aspi.adapters[0].targets[{0, 0}];
  disk.driveFlags = 1;
  disk.int13Unit = 0x80;
  disk.heads = 255;
  disk.sectors = 63;
  Load(machine);
  CAspiLibrary aspi;

  // 0xEE marks the device type as not yet written; the CD-ROM at target 1 replaces it with 5,
  // while the empty target 2 below leaves it alone.
  DeviceTypeRecord cdrom{0, 1, 0, 0xEE};
  CSrbGetDevType cdromBlock(cdrom);
  EXPECT_EQ(aspi.SendCommand(cdromBlock), SS_COMP);
  EXPECT_EQ(cdrom.deviceType, 5);
  DeviceTypeRecord none{0, 2, 0, 0xEE};
  CSrbGetDevType noneBlock(none);
  EXPECT_EQ(aspi.SendCommand(noneBlock), win::kSsNoDevice);
  EXPECT_EQ(none.deviceType, 0xEE);

  // The zeroed record addresses adapter 0, target 0, LUN 0, which is the disk set up above.
  DiskInfoRecord info{};
  CSrbGetDiskInfo infoBlock(info);
  EXPECT_EQ(aspi.SendCommand(infoBlock), SS_COMP);
  infoBlock.CopyResults();  // a second copy changes nothing
  EXPECT_EQ(info.driveFlags, 1);
  EXPECT_EQ(info.int13Unit, 0x80);
  EXPECT_EQ(info.sectors, 63);
  EXPECT_EQ(info.heads, 255);
}

}  // namespace
}  // namespace tlx::test
