/*
 * Runs single SCSI commands against a unit through UnitTransport and hands back parsed results.
 * The steps share one path: a zeroed buffer, a CDB shaped by UnitRules, Execute, then a parser
 * that sees only the bytes that came back. Nothing is kept between calls, so acting on a failure,
 * such as ending the polling, is left to the caller.
 */
#include "scsi/unit_steps.h"

#include <vector>

#include "platform/byte_reader.h"
#include "scsi/scsi_commands.h"
#include "scsi/trim.h"

namespace tlx::scsi {
namespace {

std::uint8_t CdbLun(const UnitRules& rules, std::uint8_t lun) {
  return rules.lunInCdb ? lun : 0;
}

// The allocation length field of these CDBs is one byte: 0x124 would go out as 0x24, while the
// data buffer keeps its full size.
std::uint8_t LowByte(std::uint32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// Limits the parser to the smaller of the two sizes. A larger returned count cannot lead it past
// the buffer, and the zeros the buffer was filled with are not taken for reply data.
ByteReader Returned(const std::uint8_t* data, std::uint32_t size, const UnitReply& reply) {
  return ByteReader(data, reply.returned < size ? reply.returned : size);
}

}  // namespace

std::optional<StandardInquiry> ReadStandardInquiry(UnitTransport& unit, const UnitRules& rules,
                                                   std::uint8_t lun) {
  std::uint8_t data[kStandardInquiryLength] = {};
  const UnitReply reply = unit.Execute(StandardInquiryCdb(LowByte(sizeof data), CdbLun(rules, lun)),
                                       DataDirection::kIn, data, sizeof data);
  if (!reply.Completed()) return std::nullopt;
  return ParseStandardInquiry(Returned(data, sizeof data, reply));
}

SerialNumberRead ReadSerialNumber(UnitTransport& unit, const UnitRules& rules, std::uint8_t lun) {
  std::vector<std::uint8_t> page(rules.serialNumberLength, 0);
  const UnitReply reply =
      unit.Execute(UnitSerialNumberCdb(LowByte(rules.serialNumberLength), CdbLun(rules, lun)),
                   DataDirection::kIn, page.data(), rules.serialNumberLength);
  SerialNumberRead read;
  if (!reply.Completed()) return read;
  // Kept apart from a command that did not complete, so the caller can tell a unit that refused
  // the page from a failed request.
  if (reply.scsiStatus == kStatusCheckCondition) {
    read.outcome = SerialNumberOutcome::kCheckCondition;
    return read;
  }
  read.outcome = SerialNumberOutcome::kRead;
  // A longer announced length is cut at the bytes that came back.
  read.text = ParseUnitSerialNumber(Returned(page.data(), rules.serialNumberLength, reply));
  // The parser has already ended the text at its first zero byte, so blanks in front of that byte
  // count as trailing here.
  if (rules.trimSerialNumber) {
    TrimTrailing(read.text);
    TrimLeading(read.text);
  }
  return read;
}

bool AnswersIeControlPage(UnitTransport& unit, const UnitRules& rules) {
  std::uint8_t modeData[kModeSenseLength] = {};
  // The CDB may ask for less than the buffer holds; the transport is given the full buffer size
  // either way.
  const UnitReply reply = unit.Execute(ModeSenseIeCdb(rules.modeSenseAllocationLength),
                                       DataDirection::kIn, modeData, sizeof modeData);
  return reply.Completed() && HasIeControlPage(Returned(modeData, sizeof modeData, reply));
}

IeLogPoll PollIeLogPage(UnitTransport& unit, const UnitRules& rules) {
  std::uint8_t page[kLogSenseLength] = {};
  const UnitReply reply =
      unit.Execute(LogSenseIeCdb(kLogSenseLength), DataDirection::kIn, page, sizeof page);
  IeLogPoll poll;
  // Tested before the failure case, because a request that was never sent must keep the default
  // outcome and not count as a failed poll.
  if (reply.outcome == UnitOutcome::kNotSent) return poll;
  if (!reply.Completed() || reply.scsiStatus == kStatusCheckCondition) {
    poll.outcome = IeLogOutcome::kFailed;
    return poll;
  }
  poll.outcome = IeLogOutcome::kAnswered;
  poll.report = ParseIeLogPage(Returned(page, sizeof page, reply), rules.logRules);
  return poll;
}

std::uint32_t ReadCapacitySizeMb(UnitTransport& unit, const UnitRules& rules, std::uint8_t lun) {
  std::uint8_t data[kReadCapacityLength] = {};
  const UnitReply reply =
      unit.Execute(ReadCapacityCdb(CdbLun(rules, lun)), DataDirection::kIn, data, sizeof data);
  // Parsing ahead of the completion check does no harm, as the result is used only if the command
  // completed. A return of 0 stands for failure, a short reply or a capacity below 2^20 bytes.
  const std::optional<Capacity> capacity = ParseReadCapacity(Returned(data, sizeof data, reply));
  return reply.Completed() && capacity ? CapacitySizeMb(*capacity) : 0;
}

}  // namespace tlx::scsi
