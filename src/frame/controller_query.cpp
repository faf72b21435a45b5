// GetScsiControllerEx: the ControllerRecord of the controller a key selects.
#include "frame/broadcast.h"
#include "frame/queries.h"
#include "frame/record_query.h"
#include "frame/tree_lookup.h"

namespace tlx {
namespace {

// Filled by the lookup in QueryController; the writers below use the pointer without a null check.
struct ControllerContext {
  CScsiController* controller = nullptr;
};

// The roll-up runs afresh for the field instead of reading a stored condition. The value goes into
// the record before it is reported, and the controller's own last reported condition decides
// whether a repeated value is posted again.
void WriteCondition(const ControllerContext& c, std::uint8_t* field) {
  const std::uint8_t condition = c.controller->RollUpCondition();
  PutU8(field, condition);
  ReportConditionChange(c.controller->LastReportedCondition(), condition);
}

// Each entry pairs a field's place in the record with the function that writes it. Apart from the
// condition, the writers only copy attributes of the controller node, so they have no effect
// beyond the record.
constexpr RecordField<ControllerContext> kControllerFields[] = {
    {TLXSCAN_CONTROLLER_CONDITION_OFFSET, TLXSCAN_CONTROLLER_CONDITION_WIDTH, WriteCondition},
    {TLXSCAN_CONTROLLER_STATUS_OFFSET, TLXSCAN_CONTROLLER_STATUS_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       // The controller's own status, unconverted; unlike the condition above, it takes no account
       // of the nodes below.
       PutU8(f, c.controller->Attributes().status);
     }},
    {TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       // PutText is given the field's width as its limit, so this argument must stay the same
       // constant as the width in the entry.
       PutText(f, TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH, c.controller->Attributes().driverName);
     }},
    {TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET, TLXSCAN_CONTROLLER_DESCRIPTION_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutText(f, TLXSCAN_CONTROLLER_DESCRIPTION_WIDTH, c.controller->Attributes().description);
     }},
    {TLXSCAN_CONTROLLER_RESERVED_SHORT1_OFFSET, TLXSCAN_CONTROLLER_RESERVED_SHORT1_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutU16Le(f, c.controller->Attributes().reservedShort1);
     }},
    {TLXSCAN_CONTROLLER_RESERVED_SHORT2_OFFSET, TLXSCAN_CONTROLLER_RESERVED_SHORT2_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutU16Le(f, c.controller->Attributes().reservedShort2);
     }},
    {TLXSCAN_CONTROLLER_RESERVED_WORD1_OFFSET, TLXSCAN_CONTROLLER_RESERVED_WORD1_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutU32Le(f, c.controller->Attributes().reservedWord1);
     }},
    {TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET, TLXSCAN_CONTROLLER_IO_ADDRESS_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       // Stored low byte first: 0x330 becomes 30 03 00 00. The bus record shows this same
       // attribute, so a change in its meaning affects both queries.
       PutU32Le(f, c.controller->Attributes().ioAddress);
     }},
    {TLXSCAN_CONTROLLER_TYPE_CODE_OFFSET, TLXSCAN_CONTROLLER_TYPE_CODE_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutU8(f, c.controller->Attributes().typeCode);
     }},
    {TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET, TLXSCAN_CONTROLLER_INTERFACE_TYPE_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutU8(f, c.controller->Attributes().interfaceType);
     }},
    {TLXSCAN_CONTROLLER_RESERVED_WORD2_OFFSET, TLXSCAN_CONTROLLER_RESERVED_WORD2_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutU32Le(f, c.controller->Attributes().reservedWord2);
     }},
    {TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET, TLXSCAN_CONTROLLER_BUS_COUNT_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       // The count comes from the stored attribute and is not taken from a list of buses here.
       PutU8(f, c.controller->Attributes().busCount);
     }},
    {TLXSCAN_CONTROLLER_RESERVED_TEXT1_OFFSET, TLXSCAN_CONTROLLER_RESERVED_TEXT1_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutText(f, TLXSCAN_CONTROLLER_RESERVED_TEXT1_WIDTH,
               c.controller->Attributes().reservedText1);
     }},
    {TLXSCAN_CONTROLLER_RESERVED_TEXT2_OFFSET, TLXSCAN_CONTROLLER_RESERVED_TEXT2_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutText(f, TLXSCAN_CONTROLLER_RESERVED_TEXT2_WIDTH,
               c.controller->Attributes().reservedText2);
     }},
    {TLXSCAN_CONTROLLER_RESERVED_TEXT3_OFFSET, TLXSCAN_CONTROLLER_RESERVED_TEXT3_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutText(f, TLXSCAN_CONTROLLER_RESERVED_TEXT3_WIDTH,
               c.controller->Attributes().reservedText3);
     }},
    {TLXSCAN_CONTROLLER_ADAPTER_SCSI_ID_OFFSET, TLXSCAN_CONTROLLER_ADAPTER_SCSI_ID_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       // Written as a 32-bit word, whereas the bus record gives its initiator id as a single byte.
       PutU32Le(f, c.controller->Attributes().adapterScsiId);
     }},
    {TLXSCAN_CONTROLLER_RESERVED_BYTE_OFFSET, TLXSCAN_CONTROLLER_RESERVED_BYTE_WIDTH,
     [](const ControllerContext& c, std::uint8_t* f) {
       PutU8(f, c.controller->Attributes().reservedByte);
     }},
};
// A field added, removed or resized must keep the table in agreement with the record size, or the
// build stops here.
static_assert(FieldsTile(kControllerFields, TLXSCAN_CONTROLLER_RECORD_SIZE));

}  // namespace

// Supplies the field table and the lookup; RunRecordQuery gets the offset and length unchanged.
std::uint32_t QueryController(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                              std::uint32_t length, std::uint32_t selector) {
  return RunRecordQuery(
      kControllerFields, record, key, offset, length, [&](ControllerContext& found) {
        // The cast keeps the low 8 bits of the selector, so 0x102 acts as 2. Only key[0] is read,
        // whereas a bus query also needs key[1].
        found.controller = FindController(static_cast<std::uint8_t>(selector), key[0]);
        // False tells RunRecordQuery that no controller matches, which keeps a null pointer away
        // from the writers.
        return found.controller != nullptr;
      });
}

}  // namespace tlx
