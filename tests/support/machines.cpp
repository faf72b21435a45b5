/*
 * Builds the ports, units and faults that tests put into a simulated machine, and writes raw
 * inquiry-data buffers byte by byte. The raw buffer is filled by chained calls that each place one
 * header or entry at a fixed offset, so a test can describe layouts a well-behaved driver would
 * not produce. Nothing checks that offsets, counts and lengths agree with each other.
 */
#include "support/machines.h"

namespace tlx::test {
namespace {

// Stores the value lowest byte first: 0x124 becomes 24 01 00 00. A position past the end of the
// buffer throws instead of writing outside it.
void PutU32(sim::Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::string PortDevice(int number) {
  return "\\\\.\\scsi" + std::to_string(number) + ":";
}

std::string DeviceMapKey(int number) {
  return "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(number);
}

sim::Port MakePort(std::optional<std::string> driver, std::optional<std::uint32_t> ioAddress,
                   std::vector<sim::Unit> units, std::optional<std::uint32_t> interfaceType) {
  sim::Port port;
  port.driver = std::move(driver);
  port.ioAddress = ioAddress;
  port.interfaceType = interfaceType;
  port.units = std::move(units);
  return port;
}

sim::Fault FailRequests(std::string api, std::string target, std::optional<std::uint32_t> code) {
  sim::Fault fault;
  // The fault's error is left at its default.
  fault.api = std::move(api);
  fault.target = std::move(target);
  fault.code = code;
  return fault;
}

sim::Unit MakeUnit(std::uint8_t targetId, std::uint8_t lun, std::uint8_t pathId,
                   std::uint8_t deviceType) {
  sim::Unit unit;
  unit.pathId = pathId;
  unit.targetId = targetId;
  unit.lun = lun;
  unit.inquiry = sim::MakeInquiry(deviceType, "TALVEX", "UNIT", "1.0");
  return unit;
}

RawInquiryData& RawInquiryData::Buses(std::uint8_t count) {
  bytes_.at(0) = count;
  return *this;
}

RawInquiryData& RawInquiryData::Bus(std::size_t bus, std::uint8_t initiatorId,
                                    std::uint32_t firstEntry) {
  // Bus records of 8 bytes follow a 4-byte header. Bus 1 starts at 12, with its initiator id at 13
  // and the offset of its first entry at 16.
  const std::size_t at = 4 + 8 * bus;
  bytes_.at(at + 1) = initiatorId;
  PutU32(bytes_, at + 4, firstEntry);
  return *this;
}

RawInquiryData& RawInquiryData::Entry(std::size_t at, std::uint8_t pathId, std::uint8_t targetId,
                                      std::uint8_t lun, std::uint32_t inquiryLength,
                                      std::uint32_t next) {
  bytes_.at(at) = pathId;
  bytes_.at(at + 1) = targetId;
  bytes_.at(at + 2) = lun;
  bytes_.at(at + 3) = 1;
  // Only the length is written. The INQUIRY bytes that would follow the 12-byte entry header keep
  // what the buffer holds, zeros at first.
  PutU32(bytes_, at + 4, inquiryLength);
  PutU32(bytes_, at + 8, next);
  return *this;
}

RawInquiryData& RawInquiryData::Truncate(std::size_t size) {
  // Call this last, since writing an entry beyond the new end throws. A larger size extends the
  // buffer with zeros.
  bytes_.resize(size);
  return *this;
}

}  // namespace tlx::test
