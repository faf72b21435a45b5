// The logical unit: executes a CDB against the data a Unit describes, as a
// SCSI target does. Pass-through and ASPI execute requests share it.
#include <algorithm>

#include "sim_state.h"

namespace tlx::sim {
namespace {

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kModeSense6 = 0x1A;
constexpr std::uint8_t kReadCapacity10 = 0x25;
constexpr std::uint8_t kLogSense = 0x4D;
constexpr std::uint8_t kSerialNumberPage = 0x80;
constexpr std::uint8_t kIeControlPage = 0x1C;
constexpr std::uint8_t kIeLogPage = 0x2F;

// Refuses a command: the key is ILLEGAL REQUEST and `asc` says why. No sense bytes are set here;
// FixedSense builds them from these fields unless ExecuteCdb attaches the unit's own.
ScsiResult CheckCondition(std::uint8_t asc) {
  ScsiResult result;
  result.status = win::kScsiStatusCheckCondition;
  result.senseKey = kSenseIllegalRequest;
  result.asc = asc;
  return result;
}

// Cuts the reply to what the initiator allowed, which is no error in SCSI: 36 bytes with an
// allocation length of 5 give 5, and with 255 give 36.
ScsiResult Good(const Bytes& reply, std::size_t allocationLength) {
  ScsiResult result;
  result.data.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min(reply.size(), allocationLength)));
  return result;
}

// The CDB length its group code gives the operation code.
std::size_t GroupLength(std::uint8_t opcode) {
  // The top three bits are the group: 0x12 is in group 0 (6 bytes), 0x25 in group 1 and 0x4D in
  // group 2 (10 bytes each).
  switch (opcode >> 5) {
    case 0:
      return 6;
    case 1:
    case 2:
      return 10;
    case 4:
      return 16;
    case 5:
      return 12;
    // Groups 3, 6 and 7 fix no length, so the shortest is asked for.
    default:
      return 6;
  }
}

// The reply the unit's description gives the CDB.
ScsiResult ExecuteModel(const Unit& unit, const std::uint8_t* cdb, std::size_t cdbLength);

}  // namespace

ScsiResult ExecuteCdb(const Unit& unit, const std::uint8_t* cdb, std::size_t cdbLength,
                      const CdbTransfer& transfer) {
  if (unit.remote) return ExecuteRemote(*unit.remote, cdb, cdbLength, transfer);
  ScsiResult result = ExecuteModel(unit, cdb, cdbLength);
  // The unit's own sense data replace the built ones for this opcode, whether the opcode is listed
  // to fail or the model refused a field. The null check matters because ExecuteModel answers a
  // missing CDB with a check condition too.
  if (result.status == win::kScsiStatusCheckCondition && cdb != nullptr && cdbLength > 0) {
    const auto sense = unit.checkConditionSense.find(cdb[0]);
    if (sense != unit.checkConditionSense.end()) result.sense = sense->second;
  }
  return result;
}

namespace {

ScsiResult ExecuteModel(const Unit& unit, const std::uint8_t* cdb, std::size_t cdbLength) {
  if (cdb == nullptr || cdbLength == 0) return CheckCondition(kAscInvalidOpcode);
  const std::uint8_t opcode = cdb[0];
  // The lists of failing opcodes come before the length and field checks, so a listed opcode fails
  // in its set way even when the CDB is malformed. An opcode on both lists gives the I/O error.
  if (unit.ioErrorOpcodes.count(opcode) != 0) {
    ScsiResult result;
    result.ioError = true;
    return result;
  }
  if (unit.checkConditionOpcodes.count(opcode) != 0) return CheckCondition(kAscInvalidOpcode);
  // A CDB shorter than its group's length leaves required fields unsent.
  if (cdbLength < GroupLength(opcode)) return CheckCondition(kAscInvalidFieldInCdb);

  switch (opcode) {
    case kTestUnitReady:
      return ScsiResult{};
    case kInquiry: {
      // Big-endian: bytes 0x01 and 0x04 allow 260 bytes.
      const std::size_t allocation = (std::size_t{cdb[3]} << 8) | cdb[4];
      const bool evpd = (cdb[1] & 0x01) != 0;
      if (!evpd) {
        if (cdb[2] != 0) return CheckCondition(kAscInvalidFieldInCdb);
        return Good(unit.inquiry, allocation);
      }
      if (cdb[2] != kSerialNumberPage || !unit.serialNumberPage) {
        return CheckCondition(kAscInvalidFieldInCdb);
      }
      return Good(*unit.serialNumberPage, allocation);
    }
    case kModeSense6: {
      // The mask drops the two page control bits, so 0x1C and 0x5C both ask for page 0x1C.
      if ((cdb[2] & 0x3F) != kIeControlPage || !unit.modePage1C) {
        return CheckCondition(kAscInvalidFieldInCdb);
      }
      return Good(*unit.modePage1C, cdb[4]);
    }
    case kLogSense: {
      if ((cdb[2] & 0x3F) != kIeLogPage || !unit.logPage2F) {
        return CheckCondition(kAscInvalidFieldInCdb);
      }
      return Good(*unit.logPage2F, (std::size_t{cdb[7]} << 8) | cdb[8]);
    }
    case kReadCapacity10: {
      if (!unit.readCapacity) return CheckCondition(kAscInvalidOpcode);
      // This CDB has no allocation length; its reply is 8 bytes at most.
      return Good(*unit.readCapacity, 8);
    }
    default:
      return CheckCondition(kAscInvalidOpcode);
  }
}

}  // namespace

// ExecuteCdb does not consult this list: a caller has to ask here, or the command would complete.
bool NeverCompletes(const Unit& unit, const std::uint8_t* cdb, std::size_t cdbLength) {
  return cdb != nullptr && cdbLength > 0 && unit.neverCompleteOpcodes.count(cdb[0]) != 0;
}

std::uint32_t CommandSeconds(const Unit& unit, const std::uint8_t* cdb, std::size_t cdbLength) {
  if (cdb == nullptr || cdbLength == 0) return 0;
  const auto found = unit.commandSeconds.find(cdb[0]);
  return found == unit.commandSeconds.end() ? 0 : found->second;
}

Bytes FixedSense(const ScsiResult& result) {
  if (result.sense) return *result.sense;
  Bytes sense(kFixedSenseSize, 0);
  sense[0] = 0x70;  // current error, fixed format
  sense[2] = result.senseKey;
  // Counts the bytes after this one: an 18-byte buffer gives 10.
  sense[7] = kFixedSenseSize - 8;  // additional sense length
  sense[12] = result.asc;
  sense[13] = result.ascq;
  return sense;
}

}  // namespace tlx::sim
