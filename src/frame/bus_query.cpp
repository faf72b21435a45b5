// GetScsiBusEx: the BusRecord of a bus, with its controller's I/O address.
#include "frame/broadcast.h"
#include "frame/queries.h"
#include "frame/record_query.h"
#include "frame/tree_lookup.h"

namespace tlx {
namespace {

// The field writers dereference both pointers without a check, so the lookup in QueryBus must set
// both before it reports success.
struct BusContext {
  CScsiController* controller = nullptr;
  CScsiBus* bus = nullptr;
};

// Rolls the condition up once and uses that one value for both the record and the broadcast, so
// the two cannot disagree. The report updates the bus's last reported condition, so a query can
// change the node.
void WriteCondition(const BusContext& c, std::uint8_t* field) {
  const std::uint8_t condition = c.bus->RollUpCondition();
  PutU8(field, condition);
  ReportConditionChange(c.bus->LastReportedCondition(), condition);
}

constexpr RecordField<BusContext> kBusFields[] = {
    {TLXSCAN_BUS_CONDITION_OFFSET, TLXSCAN_BUS_CONDITION_WIDTH, WriteCondition},
    {TLXSCAN_BUS_STATUS_OFFSET, TLXSCAN_BUS_STATUS_WIDTH,
     [](const BusContext& c, std::uint8_t* f) { PutU8(f, c.bus->Attributes().status); }},
    {TLXSCAN_BUS_INITIATOR_ID_OFFSET, TLXSCAN_BUS_INITIATOR_ID_WIDTH,
     [](const BusContext& c, std::uint8_t* f) { PutU8(f, c.bus->Attributes().initiatorId); }},
    {TLXSCAN_BUS_FIXED_WORD1_OFFSET, TLXSCAN_BUS_FIXED_WORD_WIDTH,
     [](const BusContext& c, std::uint8_t* f) { PutU32Le(f, c.bus->Attributes().fixedWord1); }},
    {TLXSCAN_BUS_FIXED_WORD2_OFFSET, TLXSCAN_BUS_FIXED_WORD_WIDTH,
     [](const BusContext& c, std::uint8_t* f) { PutU32Le(f, c.bus->Attributes().fixedWord2); }},
    {TLXSCAN_BUS_FIXED_WORD3_OFFSET, TLXSCAN_BUS_FIXED_WORD_WIDTH,
     [](const BusContext& c, std::uint8_t* f) { PutU32Le(f, c.bus->Attributes().fixedWord3); }},
    {TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_OFFSET, TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_WIDTH,
     [](const BusContext& c, std::uint8_t* f) {
       // The one field that comes from the controller node, and the reason the context carries a
       // controller at all.
       PutU32Le(f, c.controller->Attributes().ioAddress);
     }},
    {TLXSCAN_BUS_FIXED_WORD4_OFFSET, TLXSCAN_BUS_FIXED_WORD_WIDTH,
     [](const BusContext& c, std::uint8_t* f) { PutU32Le(f, c.bus->Attributes().fixedWord4); }},
};
// Stops the build when the table's offsets and widths do not fit the record size.
static_assert(FieldsTile(kBusFields, TLXSCAN_BUS_RECORD_SIZE));

}  // namespace

std::uint32_t QueryBus(std::uint8_t* record, const std::uint8_t* key, std::uint32_t offset,
                       std::uint32_t length, std::uint32_t selector) {
  return RunRecordQuery(kBusFields, record, key, offset, length, [&](BusContext& found) {
    // Only the low 8 bits of the selector count: 0x101 selects the same as 0x01.
    const auto s = static_cast<std::uint8_t>(selector);
    // Both lookups take the same selector and key[0]; key[1] then picks the bus, so the key needs
    // two readable bytes.
    found.controller = FindController(s, key[0]);
    found.bus = FindBusByKey(s, key[0], key[1]);
    return found.controller != nullptr && found.bus != nullptr;
  });
}

}  // namespace tlx
