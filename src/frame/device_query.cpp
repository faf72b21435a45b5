// GetScsiDeviceEx: the DeviceRecord of a target id on a bus.
#include "frame/broadcast.h"
#include "frame/queries.h"
#include "frame/record_query.h"
#include "frame/tree_lookup.h"

namespace tlx {
namespace {

// What the lookup hands to the field writers. They dereference the pointer unchecked, so they may
// run only after the lookup has returned true.
struct DeviceContext {
  CScsiDevice* device = nullptr;
};

// Rolls the condition up once and uses that one value for both the record byte and the change
// report, so the two cannot disagree.
void WriteCondition(const DeviceContext& c, std::uint8_t* field) {
  const std::uint8_t condition = c.device->RollUpCondition();
  PutU8(field, condition);
  ReportConditionChange(c.device->LastReportedCondition(), condition);
}

// Index counts from 1 while the array counts from 0: WriteFixedWord<7> reads fixedWords[6]. As a
// template argument it fits a table row, whose writer is a plain function pointer with no room for
// an index.
template <std::size_t Index>
void WriteFixedWord(const DeviceContext& c, std::uint8_t* field) {
  static_assert(Index >= 1 && Index <= DeviceAttributes::kFixedWordCount);
  PutU32Le(field, c.device->Attributes().fixedWords[Index - 1]);
}

// Takes the same 1-based index: word 3 starts two word widths past word 1. An index of 0 would
// wrap the unsigned subtraction.
constexpr std::uint32_t FixedWordOffset(std::uint32_t index) {
  return TLXSCAN_DEVICE_FIXED_WORD1_OFFSET + (index - 1) * TLXSCAN_DEVICE_FIXED_WORD_WIDTH;
}

// The status comes first and the Condition second here, the reverse of the
// controller and bus records.
constexpr RecordField<DeviceContext> kDeviceFields[] = {
    {TLXSCAN_DEVICE_STATUS_OFFSET, TLXSCAN_DEVICE_STATUS_WIDTH,
     [](const DeviceContext& c, std::uint8_t* f) { PutU8(f, c.device->Attributes().status); }},
    {TLXSCAN_DEVICE_CONDITION_OFFSET, TLXSCAN_DEVICE_CONDITION_WIDTH, WriteCondition},
    {TLXSCAN_DEVICE_FIXED_BYTE1_OFFSET, TLXSCAN_DEVICE_FIXED_BYTE_WIDTH,
     [](const DeviceContext& c, std::uint8_t* f) { PutU8(f, c.device->Attributes().fixedByte1); }},
    {TLXSCAN_DEVICE_FIXED_BYTE2_OFFSET, TLXSCAN_DEVICE_FIXED_BYTE_WIDTH,
     [](const DeviceContext& c, std::uint8_t* f) { PutU8(f, c.device->Attributes().fixedByte2); }},
    {FixedWordOffset(1), TLXSCAN_DEVICE_FIXED_WORD_WIDTH, WriteFixedWord<1>},
    {FixedWordOffset(2), TLXSCAN_DEVICE_FIXED_WORD_WIDTH, WriteFixedWord<2>},
    {FixedWordOffset(3), TLXSCAN_DEVICE_FIXED_WORD_WIDTH, WriteFixedWord<3>},
    {FixedWordOffset(4), TLXSCAN_DEVICE_FIXED_WORD_WIDTH, WriteFixedWord<4>},
    {FixedWordOffset(5), TLXSCAN_DEVICE_FIXED_WORD_WIDTH, WriteFixedWord<5>},
    {FixedWordOffset(6), TLXSCAN_DEVICE_FIXED_WORD_WIDTH, WriteFixedWord<6>},
    {FixedWordOffset(7), TLXSCAN_DEVICE_FIXED_WORD_WIDTH, WriteFixedWord<7>},
};
// A gap, an overlap, a row out of order or a wrong total stops the build here.
static_assert(FieldsTile(kDeviceFields, TLXSCAN_DEVICE_RECORD_SIZE));

}  // namespace

std::uint32_t QueryDevice(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                          std::uint32_t length, std::uint32_t selector) {
  return RunRecordQuery(kDeviceFields, record, key, offset, length, [&](DeviceContext& found) {
    // Reads three key bytes; RunRecordQuery has already refused a null key. The cast drops the
    // selector's high bits, so 256 acts as 0.
    found.device = FindDeviceByKey(static_cast<std::uint8_t>(selector), key[0], key[1], key[2]);
    return found.device != nullptr;
  });
}

}  // namespace tlx
