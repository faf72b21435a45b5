// Disks on Windows 95/98/Me: the size from READ CAPACITY, and the drive
// letters from the Int 13h unit the ASPI manager reports and the VWIN32
// drive map of every existing drive.
#include <gtest/gtest.h>

#include <optional>

#include "platform/win_types.h"
#include "support/aspi_machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

// SCSI operation code of READ CAPACITY (10), used to count how often the library measures a disk.
constexpr std::uint8_t kReadCapacity10 = 0x25;
// Clock advance by which a cached size has expired; the cache test expects a new measurement after
// it.
constexpr std::int64_t kPastSizeLife = 31;
const char* const kVwin32 = "\\\\.\\VWIN32";

// The simulated answer for one drive letter: the Int 13h unit it lies on, and whether the call
// comes back with the carry flag set, which marks it as failed.
sim::DriveMap Map(std::uint8_t unit, bool carry = false) {
  sim::DriveMap map;
  map.int13Unit = unit;
  map.carry = carry;
  return map;
}

// A drive whose call leaves DRIVE_MAP_INFO unwritten.
sim::DriveMap Unwritten(bool carry) {
  // With writesBlock off, 0x81 never reaches the caller, which finds in its block whatever it held
  // before the call.
  sim::DriveMap map = Map(0x81, carry);
  map.writesBlock = false;
  return map;
}

class AspiDiskTest : public LibraryTest {
 protected:
  // Puts the disk at target 0, LUN 0 of a single adapter, the address QueryDisk(0, 0, 0, 0) reads.
  // Without maps no drive letter has a VWIN32 answer. The returned machine lets a test count
  // requests or edit the hardware afterwards.
  sim::SimMachine& LoadDisk(sim::AspiTarget disk, std::map<char, sim::DriveMap> maps = {}) {
    sim::Machine machine = OneAdapter({{{0, 0}, disk}});
    machine.vwin32.driveMaps = std::move(maps);
    return Load(machine);
  }
};

// The disk is unit 0x80, and bit 0 of the letter mask stands for A. C, D and H match, giving 0x04
// + 0x08 + 0x80 = 0x8C; A and E name other units. G follows F with the carry flag clear, so the
// flag alone cannot rule G out if F's 0x80 is still in the block.
TEST_F(AspiDiskTest, DriveLettersOfTheInt13Unit) {
  sim::SimMachine& sim = LoadDisk(AspiDisk("SN", 0x3FFFFF, 0x80), {{'A', Map(0x00)},
                                                                   {'C', Map(0x80)},
                                                                   {'D', Map(0x80)},
                                                                   {'E', Map(0x81)},
                                                                   {'F', Map(0x80, true)},
                                                                   {'G', Unwritten(false)},
                                                                   {'H', Map(0x80)},
                                                                   {'I', Unwritten(true)}});
  const Slice disk = QueryDisk(0, 0, 0, 0);
  ASSERT_EQ(disk.status, TLXSCAN_QUERY_OK);
  // F: names the unit but its call set the carry flag. G and I: VWIN32
  // wrote no block, so the unit that F and H left in it does not count.
  EXPECT_EQ(disk.U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), 0x8Cu);
  // One request per existing drive, on a handle opened once and closed.
  EXPECT_EQ(sim.Count("CreateFileA", kVwin32), 1u);
  // Eight drives exist, A and C to I, and those whose call fails or writes nothing are asked too.
  EXPECT_EQ(sim.Count("DeviceIoControl", kVwin32), 8u);
  EXPECT_EQ(sim.OpenHandles(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

TEST_F(AspiDiskTest, EveryDriveFlagUnderInt13MapsLetters) {
  for (const std::uint8_t flags : {0, 1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "drive flags " << int{flags});
    sim::AspiTarget target = AspiDisk("SN", 0x3FFFFF, 0x80);
    // Overrides the flags but leaves unit 0x80 in place, so only the flags can explain a missing
    // letter. With 0 the disk gets none although C maps to its unit; 1, 2 and 3 each give C, bit
    // 2.
    target.driveFlags = flags;
    LoadDisk(target, {{'C', Map(0x80)}});
    EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), flags ? 0x04u : 0u);
  }
}

// VWIN32 is not relied on for the byte count: the carry flag, set beforehand,
// tells whether it answered.
TEST_F(AspiDiskTest, TheCarryFlagAloneDecidesWhateverTheByteCount) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> reportedBytes;
    bool writesNothing;
    std::uint32_t letters;
  };
  // An empty reportedBytes keeps the simulation's own count. A count of 0 still yields C because
  // the carry flag was cleared; in the last case the flag keeps its preset value and the letter is
  // dropped.
  const Case cases[] = {{"28 bytes", std::nullopt, false, 0x04},
                        {"a count of 0", 0u, false, 0x04},
                        {"registers left unwritten", std::nullopt, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Machine machine = OneAdapter({{{0, 0}, AspiDisk("SN", 0x3FFFFF, 0x80)}});
    machine.vwin32.driveMaps = {{'C', Map(0x80)}};
    machine.vwin32.reportedBytes = c.reportedBytes;
    if (c.writesNothing) {
      // Matches by call and device instead of by sequence number, and cuts the output to 0 bytes
      // so no registers come back.
      sim::Fault fault;
      fault.api = "DeviceIoControl";
      fault.target = kVwin32;
      fault.truncate = true;
      fault.truncateTo = 0;
      machine.faults.push_back(fault);
    }
    Load(machine);
    EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), c.letters);
  }
}

TEST_F(AspiDiskTest, TheDriveMapsAreReadOncePerBuild) {
  sim::Machine machine = OneAdapter({{{0, 0}, AspiDisk("A", 0x3FFFFF, 0x80)},
                                     {{1, 0}, AspiDisk("B", 0x3FFFFF, 0x81)},
                                     {{2, 0}, AspiDisk("C", 0x3FFFFF, 0x80)}});
  machine.vwin32.driveMaps = {{'C', Map(0x80)}, {'D', Map(0x81)}, {'E', Map(0x80)}};
  sim::SimMachine& sim = Load(machine);
  // Targets 0 and 2 share unit 0x80 and so both get C and E, 0x04 + 0x10 = 0x14; target 1 gets D
  // alone, 0x08.
  const std::uint32_t want[] = {0x14, 0x08, 0x14};
  for (std::uint8_t target = 0; target < 3; ++target) {
    EXPECT_EQ(QueryDisk(0, 0, target, 0).U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), want[target]);
  }
  EXPECT_EQ(sim.Count("CreateFileA", kVwin32), 1u);
  // Three drives make three requests, not nine, although three disks need the answers.
  EXPECT_EQ(sim.Count("DeviceIoControl", kVwin32), 3u);
  // The next build reads them afresh: a drive that appeared is found.
  sim.Edit([](sim::Machine& m) { m.vwin32.driveMaps['F'] = Map(0x81); });
  // Discards the built tree, so the next query builds again and sees the added drive F.
  CleanUpScsi();
  // Unit 0x81 now holds D and F, 0x08 + 0x20 = 0x28.
  EXPECT_EQ(QueryDisk(0, 0, 1, 0).U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), 0x28u);
  EXPECT_EQ(sim.Count("CreateFileA", kVwin32), 2u);
  // The three requests of the first build plus four of the second, which has one more drive.
  EXPECT_EQ(sim.Count("DeviceIoControl", kVwin32), 7u);
  EXPECT_EQ(sim.OpenHandles(), 0u);
}

// A VWIN32 that did not open for the build's first disk is opened again for
// the next one, which gets its letters.
TEST_F(AspiDiskTest, AFailedOpenOfVwin32IsTriedAgainByTheNextDisk) {
  sim::Machine machine = OneAdapter(
      {{{0, 0}, AspiDisk("A", 0x3FFFFF, 0x80)}, {{1, 0}, AspiDisk("B", 0x3FFFFF, 0x81)}});
  machine.vwin32.driveMaps = {{'C', Map(0x80)}, {'D', Map(0x81)}};
  // A trial build of the same machine finds the sequence number of the first VWIN32 open. The
  // fault is then tied to that number, so it hits this open and not the retry.
  std::optional<std::uint64_t> firstOpen;
  for (const sim::Request& request : BuildLog(machine)) {
    if (!firstOpen && request.api == "CreateFileA" && request.target == kVwin32) {
      firstOpen = request.sequence;
    }
  }
  ASSERT_TRUE(firstOpen);
  sim::Fault fault;
  fault.sequence = firstOpen;
  fault.error = static_cast<std::uint32_t>(win::kErrorFileNotFound);
  machine.faults.push_back(fault);
  sim::SimMachine& sim = Load(machine);
  // Drive C does map to this disk's unit, but the maps could not be read when its node was built.
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), 0u);
  EXPECT_EQ(QueryDisk(0, 0, 1, 0).U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), 0x08u);
  EXPECT_EQ(sim.Count("CreateFileA", kVwin32), 2u);
  EXPECT_EQ(sim.OpenHandles(), 0u);
}

TEST_F(AspiDiskTest, ADiskNotUnderInt13HasNoLettersAndAsksNothing) {
  // C answers with unit 0x00, the same value the disk carries, so comparing units without first
  // checking for Int 13h would wrongly give it C.
  sim::SimMachine& sim = LoadDisk(AspiDisk("SN", 0x3FFFFF, 0), {{'C', Map(0x00)}});
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_DRIVE_LETTERS_OFFSET), 0u);
  EXPECT_EQ(sim.Count("CreateFileA", kVwin32), 0u);
  EXPECT_EQ(sim.Count("DeviceIoControl"), 0u);
}

TEST_F(AspiDiskTest, SizeFromReadCapacity) {
  struct Case {
    std::uint32_t lastBlock;
    bool answers;
    std::uint32_t sizeMb;
  };
  // READ CAPACITY returns the last block's number, one less than the count: 2^22 blocks of 512
  // bytes are 2048 MB, 2^21 are 1024 MB.
  const Case cases[] = {{(1u << 22) - 1, true, 2048}, {(1u << 21) - 1, true, 1024}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastBlock);
    sim::AspiTarget target = AspiDisk("SN", c.lastBlock);
    // Without an answer the disk record still exists, with size 0.
    if (!c.answers) target.unit.readCapacity.reset();
    LoadDisk(target);
    const Slice disk = QueryDisk(0, 0, 0, 0);
    ASSERT_EQ(disk.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_SIZE_OFFSET), c.sizeMb);
    EXPECT_EQ(disk.U32(TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET), 0xFFFFFFFFu);
    EXPECT_EQ(disk.Bytes(TLXSCAN_DISK_FIXED_BYTE1_OFFSET, 4),
              (std::vector<std::uint8_t>{0, 0, 1, 1}));
    for (int word = 0; word < 16; ++word) {
      EXPECT_EQ(disk.U32(TLXSCAN_DISK_FIXED_WORD1_OFFSET + 4 * word), 0xFFFFFFFFu);
    }
  }
}

TEST_F(AspiDiskTest, TheSizeIsMeasuredAgainOnceItsCacheExpires) {
  sim::SimMachine& sim = LoadDisk(AspiDisk("SN", (1u << 22) - 1));
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_SIZE_OFFSET), 2048u);
  sim.Edit([](sim::Machine& m) {
    m.aspi.adapters[0].targets[{0, 0}].unit.readCapacity =
        sim::MakeReadCapacity((1u << 21) - 1, 512);
  });
  // Counted after the first measurement, so the final check covers both later queries: the one
  // within the cache's life must send nothing, the one after it exactly one command.
  const std::size_t before = AspiCommands(sim, kReadCapacity10);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_SIZE_OFFSET), 2048u);
  sim.AdvanceClock(kPastSizeLife);
  EXPECT_EQ(QueryDisk(0, 0, 0, 0).U32(TLXSCAN_DISK_SIZE_OFFSET), 1024u);
  EXPECT_EQ(AspiCommands(sim, kReadCapacity10), before + 1);
}

TEST_F(AspiDiskTest, OnlyDirectAccessAndOpticalUnitsHaveDisks) {
  struct Case {
    std::uint8_t deviceType;
    bool disk;
  };
  for (const Case c : {Case{0, true}, Case{7, true}, Case{1, false}, Case{5, false}}) {
    SCOPED_TRACE(int{c.deviceType});
    sim::AspiTarget target = AspiUnit(c.deviceType);
    // Every type can answer READ CAPACITY, so a missing disk record comes from the device type: 0
    // and 7 have one, tape (1) and CD-ROM (5) do not.
    target.unit.readCapacity = sim::MakeReadCapacity(99, 512);
    LoadDisk(target);
    EXPECT_EQ(QueryDisk(0, 0, 0, 0).status == TLXSCAN_QUERY_OK, c.disk);
  }
}

}  // namespace
}  // namespace tlx::test
