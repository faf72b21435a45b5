/*
 * Answers questions about a capture by running the library's own lookups and parsers on recorded
 * data. DeriveHandleAddress puts the recording in the platform's place while it repeats the open
 * and the port search. The other two functions only parse the bytes of an inquiry reply and need
 * no platform.
 */
#include "capture_derive.h"

#include "ntport/drive_address.h"
#include "ntport/inquiry_data.h"
#include "ntport/open_modes.h"
#include "recorded_replies.h"

namespace tlx::tool {

HandleAddress DeriveHandleAddress(const std::vector<record::Exchange>& exchanges,
                                  const std::string& device) {
  record::RecordedReplies replies(exchanges);
  // Declared after replies, so it is destroyed before the object it refers to.
  record::ScopedPlatform installed(replies);
  HandleAddress address;
  const win::Handle handle = OpenForReadWrite(device);
  if (handle == win::kInvalidHandleValue) return address;
  std::uint8_t port = 0;
  std::optional<ScsiAddress> own;
  if (FindPortOfDrive(handle, &port, nullptr, &own)) {
    address.port = port;
    ScsiAddress unit;
    if (own) {
      address.unit = record::ScsiAddress{own->pathId, own->targetId, own->lun};
    } else if (ReadUnitAddress(handle, &unit) == 0) {
      // When this read fails the port stays set and the unit empty, so callers must test the two
      // separately.
      address.unit = record::ScsiAddress{unit.pathId, unit.targetId, unit.lun};
    }
  }
  CloseDevice(handle);
  return address;
}

std::vector<ListedUnit> ListedUnits(const record::Bytes& inquiryData) {
  std::vector<ListedUnit> units;
  const InquiryDataView view(inquiryData.data(), inquiryData.size());
  for (const InquiryEntry& entry : view.AllEntries()) {
    ListedUnit unit;
    unit.address = {entry.pathId, entry.targetId, entry.lun};
    unit.claimed = entry.deviceClaimed != 0;
    // Copies the bytes, so the list does not depend on inquiryData afterwards.
    unit.inquiry.assign(entry.inquiry.data(), entry.inquiry.data() + entry.inquiry.size());
    units.push_back(std::move(unit));
  }
  return units;
}

std::vector<std::uint8_t> BusInitiators(const record::Bytes& inquiryData) {
  const InquiryDataView view(inquiryData.data(), inquiryData.size());
  std::vector<std::uint8_t> initiators;
  for (std::size_t bus = 0; bus < view.BusCount(); ++bus) {
    initiators.push_back(view.InitiatorBusId(bus));
  }
  return initiators;
}

}  // namespace tlx::tool
