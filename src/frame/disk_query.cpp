// GetScsiDiskEx: the DiskRecord of the disk behind a logical unit.
#include "disk/scsi_disk.h"
#include "frame/broadcast.h"
#include "frame/queries.h"
#include "frame/record_query.h"
#include "frame/tree_lookup.h"

namespace tlx {
namespace {

// Both nodes are kept because the record mixes them: the status code comes from the unit, the size
// and the attributes from the disk.
struct DiskContext {
  CScsiLun* unit = nullptr;
  CScsiDisk* disk = nullptr;
};

// The owning unit's status code through the unit's cache, broadcast as a raw
// code against the disk node's own last-reported value.
void WriteUnitStatus(const DiskContext& c, std::uint8_t* field) {
  // One read serves both the record and the report. The value it is compared with belongs to the
  // disk, apart from the one the unit keeps for the Condition of its LUN record.
  const std::uint8_t status = c.unit->GetUnitStatus();
  PutU8(field, status);
  ReportConditionChange(c.disk->LastReportedStatus(), status);
}

// The 1-based Index is checked at compile time against the attribute array, so a row for a word
// that does not exist fails to build instead of reading past the end.
template <std::size_t Index>
void WriteFixedWord(const DiskContext& c, std::uint8_t* field) {
  static_assert(Index >= 1 && Index <= DiskAttributes::kFixedWordCount);
  PutU32Le(field, c.disk->Attributes().fixedWords[Index - 1]);
}

// The byte counterpart of WriteFixedWord, with the same numbering: WriteFixedByte<4> reads
// fixedBytes[3].
template <std::size_t Index>
void WriteFixedByte(const DiskContext& c, std::uint8_t* field) {
  static_assert(Index >= 1 && Index <= DiskAttributes::kFixedByteCount);
  PutU8(field, c.disk->Attributes().fixedBytes[Index - 1]);
}

// Words lie back to back from word 1, so word 16 starts 15 word widths after it. The index must be
// at least 1.
constexpr std::uint32_t FixedWordOffset(std::uint32_t index) {
  return TLXSCAN_DISK_FIXED_WORD1_OFFSET + (index - 1) * TLXSCAN_DISK_FIXED_WORD_WIDTH;
}

// Byte 4 starts three byte widths after byte 1.
constexpr std::uint32_t FixedByteOffset(std::uint32_t index) {
  return TLXSCAN_DISK_FIXED_BYTE1_OFFSET + (index - 1) * TLXSCAN_DISK_FIXED_BYTE_WIDTH;
}

constexpr std::uint32_t kWord = TLXSCAN_DISK_FIXED_WORD_WIDTH;
constexpr std::uint32_t kByte = TLXSCAN_DISK_FIXED_BYTE_WIDTH;

// Rows must stay in ascending offset order, since the check below walks them once and expects each
// to start where the one before it ended. The number in FixedWordOffset and the one in
// WriteFixedWord must match within a row; no check compares them.
constexpr RecordField<DiskContext> kDiskFields[] = {
    {TLXSCAN_DISK_UNIT_STATUS_OFFSET, TLXSCAN_DISK_UNIT_STATUS_WIDTH, WriteUnitStatus},
    {TLXSCAN_DISK_SIZE_OFFSET, TLXSCAN_DISK_SIZE_WIDTH,
     [](const DiskContext& c, std::uint8_t* f) { PutU32Le(f, c.disk->GetSize()); }},
    {FixedWordOffset(1), kWord, WriteFixedWord<1>},
    {FixedWordOffset(2), kWord, WriteFixedWord<2>},
    {FixedWordOffset(3), kWord, WriteFixedWord<3>},
    {FixedWordOffset(4), kWord, WriteFixedWord<4>},
    {FixedWordOffset(5), kWord, WriteFixedWord<5>},
    {FixedWordOffset(6), kWord, WriteFixedWord<6>},
    {FixedWordOffset(7), kWord, WriteFixedWord<7>},
    {FixedWordOffset(8), kWord, WriteFixedWord<8>},
    {FixedWordOffset(9), kWord, WriteFixedWord<9>},
    {FixedWordOffset(10), kWord, WriteFixedWord<10>},
    {FixedWordOffset(11), kWord, WriteFixedWord<11>},
    {FixedWordOffset(12), kWord, WriteFixedWord<12>},
    {FixedWordOffset(13), kWord, WriteFixedWord<13>},
    {FixedWordOffset(14), kWord, WriteFixedWord<14>},
    {FixedWordOffset(15), kWord, WriteFixedWord<15>},
    {FixedWordOffset(16), kWord, WriteFixedWord<16>},
    {TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET, TLXSCAN_DISK_BYTES_PER_SECTOR_WIDTH,
     [](const DiskContext& c, std::uint8_t* f) {
       PutU32Le(f, c.disk->Attributes().bytesPerSector);
     }},
    {FixedByteOffset(1), kByte, WriteFixedByte<1>},
    {FixedByteOffset(2), kByte, WriteFixedByte<2>},
    {FixedByteOffset(3), kByte, WriteFixedByte<3>},
    {FixedByteOffset(4), kByte, WriteFixedByte<4>},
    {TLXSCAN_DISK_DRIVE_LETTERS_OFFSET, TLXSCAN_DISK_DRIVE_LETTERS_WIDTH,
     [](const DiskContext& c, std::uint8_t* f) { PutU32Le(f, c.disk->Attributes().driveLetters); }},
};
// Covers offsets and widths only. It cannot see how many bytes a writer stores, so a row that uses
// PutU32Le needs a width of four.
static_assert(FieldsTile(kDiskFields, TLXSCAN_DISK_RECORD_SIZE));

}  // namespace

// The unit and then its disk are looked up before the offset is examined; a
// unit without a disk answers as a unit that does not exist.
std::uint32_t QueryDisk(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                        std::uint32_t length, std::uint32_t selector) {
  return RunRecordQuery(kDiskFields, record, key, offset, length, [&](DiskContext& found) {
    // Four key bytes are read here, and the caller's buffer must hold them all. Only the
    // selector's low byte takes part.
    found.unit = FindLunByKey(static_cast<std::uint8_t>(selector), key[0], key[1], key[2], key[3]);
    // The unit is tested before it is asked for its disk, because a key that names no unit leaves
    // a null pointer here.
    found.disk = found.unit != nullptr ? found.unit->GetDisk() : nullptr;
    return found.disk != nullptr;
  });
}

}  // namespace tlx
