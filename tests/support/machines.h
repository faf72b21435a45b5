// Small machines the tests build on.
#ifndef TLXSCAN_TESTS_SUPPORT_MACHINES_H
#define TLXSCAN_TESTS_SUPPORT_MACHINES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine.h"

namespace tlx::test {

// The port device name of port `number`, "\\.\scsiN:".
std::string PortDevice(int number);
// The device-map key of port `number`.
std::string DeviceMapKey(int number);

// A port with registry entries for the fields given.
sim::Port MakePort(std::optional<std::string> driver, std::optional<std::uint32_t> ioAddress,
                   std::vector<sim::Unit> units = {},
                   std::optional<std::uint32_t> interfaceType = std::nullopt);

// A fault that fails every request of `api` to `target`, or only those with `code`.
sim::Fault FailRequests(std::string api, std::string target,
                        std::optional<std::uint32_t> code = std::nullopt);

// A unit that answers only with its standard INQUIRY data.
sim::Unit MakeUnit(std::uint8_t targetId, std::uint8_t lun, std::uint8_t pathId = 0,
                   std::uint8_t deviceType = 0);

// SCSI_ADAPTER_BUS_INFO written by hand. Offsets are buffer offsets.
class RawInquiryData {
 public:
  explicit RawInquiryData(std::size_t size = 512) : bytes_(size, 0) {}
  // NumberOfBuses, and bus `bus`'s InitiatorBusId and InquiryDataOffset.
  RawInquiryData& Buses(std::uint8_t count);
  RawInquiryData& Bus(std::size_t bus, std::uint8_t initiatorId, std::uint32_t firstEntry);
  // A SCSI_INQUIRY_DATA header with `inquiryLength` bytes of INQUIRY data after it.
  RawInquiryData& Entry(std::size_t at, std::uint8_t pathId, std::uint8_t targetId,
                        std::uint8_t lun, std::uint32_t inquiryLength, std::uint32_t next);
  RawInquiryData& Truncate(std::size_t size);
  const sim::Bytes& bytes() const { return bytes_; }

 private:
  sim::Bytes bytes_;
};

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_SUPPORT_MACHINES_H
