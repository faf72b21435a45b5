// GetScsiLunEx: the LunRecord of a logical unit.
#include "frame/broadcast.h"
#include "frame/queries.h"
#include "frame/record_query.h"
#include "frame/tree_lookup.h"

namespace tlx {
namespace {

// Filled by the lookup in QueryLun. The writers use the pointer without a test, so none may run
// when the lookup has failed.
struct LunContext {
  CScsiLun* unit = nullptr;
};

// The status code through the unit's cache; it is never broadcast.
void WriteUnitStatus(const LunContext& c, std::uint8_t* field) {
  PutU8(field, c.unit->GetUnitStatus());
}

// Reads the status cache once more, maps the code, and broadcasts a change.
void WriteCondition(const LunContext& c, std::uint8_t* field) {
  // The rolled-up value is kept in a local so that the record and the report carry the same
  // condition, even if the status behind it changes later.
  const std::uint8_t condition = c.unit->RollUpCondition();
  PutU8(field, condition);
  ReportConditionChange(c.unit->LastReportedCondition(), condition);
}

// Index runs from 1 to kFixedWordCount and is shifted down by one for the array: WriteFixedWord<1>
// reads fixedWords[0]. Anything outside the range fails to compile.
template <std::size_t Index>
void WriteFixedWord(const LunContext& c, std::uint8_t* field) {
  static_assert(Index >= 1 && Index <= LunAttributes::kFixedWordCount);
  PutU32Le(field, c.unit->Attributes().fixedWords[Index - 1]);
}

// Gives the place of a word from its 1-based index: word 7 starts six word widths after word 1.
// Index 0 is not valid, as the subtraction is unsigned.
constexpr std::uint32_t FixedWordOffset(std::uint32_t index) {
  return TLXSCAN_LUN_FIXED_WORD1_OFFSET + (index - 1) * TLXSCAN_LUN_FIXED_WORD_WIDTH;
}

// Each writer is a plain function pointer, so the lambdas capture nothing and take all they need
// from the context. Rows stand in record order, and a field added or widened means moving the
// offsets of all that follow it.
constexpr RecordField<LunContext> kLunFields[] = {
    {TLXSCAN_LUN_UNIT_STATUS_OFFSET, TLXSCAN_LUN_UNIT_STATUS_WIDTH, WriteUnitStatus},
    {TLXSCAN_LUN_CONDITION_OFFSET, TLXSCAN_LUN_CONDITION_WIDTH, WriteCondition},
    {TLXSCAN_LUN_DEVICE_TYPE_OFFSET, TLXSCAN_LUN_DEVICE_TYPE_WIDTH,
     [](const LunContext& c, std::uint8_t* f) { PutU8(f, c.unit->Attributes().deviceType); }},
    {TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH,
     [](const LunContext& c, std::uint8_t* f) {
       // The width given to PutText must be the row's own width, as it fills exactly that many
       // bytes. A shorter text is padded with zeros, which leaves no stale bytes in the field.
       PutText(f, TLXSCAN_LUN_PRODUCT_ID_WIDTH, c.unit->Attributes().productId);
     }},
    {TLXSCAN_LUN_REVISION_OFFSET, TLXSCAN_LUN_REVISION_WIDTH,
     [](const LunContext& c, std::uint8_t* f) {
       PutText(f, TLXSCAN_LUN_REVISION_WIDTH, c.unit->Attributes().revision);
     }},
    {TLXSCAN_LUN_VENDOR_ID_OFFSET, TLXSCAN_LUN_VENDOR_ID_WIDTH,
     [](const LunContext& c, std::uint8_t* f) {
       PutText(f, TLXSCAN_LUN_VENDOR_ID_WIDTH, c.unit->Attributes().vendorId);
     }},
    {TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH,
     [](const LunContext& c, std::uint8_t* f) {
       // A serial number as long as the field or longer fills it with no closing zero, so a reader
       // must stop at the width. With a width of 4, "ABCDE" would leave "ABCD".
       PutText(f, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH, c.unit->Attributes().serialNumber);
     }},
    {FixedWordOffset(1), TLXSCAN_LUN_FIXED_WORD_WIDTH, WriteFixedWord<1>},
    {FixedWordOffset(2), TLXSCAN_LUN_FIXED_WORD_WIDTH, WriteFixedWord<2>},
    {FixedWordOffset(3), TLXSCAN_LUN_FIXED_WORD_WIDTH, WriteFixedWord<3>},
    {FixedWordOffset(4), TLXSCAN_LUN_FIXED_WORD_WIDTH, WriteFixedWord<4>},
    {FixedWordOffset(5), TLXSCAN_LUN_FIXED_WORD_WIDTH, WriteFixedWord<5>},
    {FixedWordOffset(6), TLXSCAN_LUN_FIXED_WORD_WIDTH, WriteFixedWord<6>},
    {FixedWordOffset(7), TLXSCAN_LUN_FIXED_WORD_WIDTH, WriteFixedWord<7>},
    {TLXSCAN_LUN_BUS_WIDTH_OFFSET, TLXSCAN_LUN_BUS_WIDTH_WIDTH,
     [](const LunContext& c, std::uint8_t* f) { PutU32Le(f, c.unit->Attributes().busWidth); }},
    {TLXSCAN_LUN_IE_SUPPORTED_OFFSET, TLXSCAN_LUN_IE_SUPPORTED_WIDTH,
     [](const LunContext& c, std::uint8_t* f) { PutU32Le(f, c.unit->Attributes().ieSupported); }},
    {TLXSCAN_LUN_IE_SENSE_CODE_OFFSET, TLXSCAN_LUN_IE_SENSE_CODE_WIDTH,
     [](const LunContext& c, std::uint8_t* f) { PutU16Le(f, c.unit->Attributes().ieSenseCode); }},
    {TLXSCAN_LUN_REMOVABLE_OFFSET, TLXSCAN_LUN_REMOVABLE_WIDTH,
     [](const LunContext& c, std::uint8_t* f) { PutU32Le(f, c.unit->Attributes().removable); }},
};
// Ties the table to the published record size: changing a width without moving the later offsets
// and the total breaks the build.
static_assert(FieldsTile(kLunFields, TLXSCAN_LUN_RECORD_SIZE));

}  // namespace

// The key is controller key, bus number, target id and LUN, one byte each, and it must hold all
// four even when the first already names nothing.
std::uint32_t QueryLun(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                       std::uint32_t length, std::uint32_t selector) {
  return RunRecordQuery(kLunFields, record, key, offset, length, [&](LunContext& found) {
    // The lookup builds the registry when needed and gives null as soon as one level has no match.
    // The pointer belongs to the tree, so it is used only while RunRecordQuery holds the lock.
    found.unit = FindLunByKey(static_cast<std::uint8_t>(selector), key[0], key[1], key[2], key[3]);
    return found.unit != nullptr;
  });
}

}  // namespace tlx
