/*
 * Turns one recorded request into one line of text. TraceLine builds the line in stages: sequence
 * number, entry point and target, then the request's parameters, its outcome, the decoded or raw
 * reply bytes, and the duration. Commands go through CommandText, which calls on the status and
 * sense helpers, while DOS IOCTLs go through DosIoctlText. The functions keep no state between
 * calls. Name lookups return an empty string for an unlisted code so that the caller can print a
 * generic word beside the number or bytes, whereas the status helpers put the number into their
 * own text.
 */
#include "trace_lines.h"

#include <cstddef>
#include <cstdio>
#include <sstream>

#include "platform/byte_reader.h"
#include "platform/win_types.h"
#include "scsi/scsi_commands.h"

namespace tlx::record {
namespace {

// The longest result, 0xFFFFFFFF, takes 11 bytes with its terminator.
std::string HexNumber(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

std::string Hex2(std::uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Integer arithmetic keeps the thousandths exact. The remainder is zero-padded: 12045 microseconds
// gives 12 and 045, so "12.045 ms", where an unpadded remainder would read 12.45.
std::string Duration(std::uint64_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu ms",
                static_cast<unsigned long long>(microseconds / 1000),
                static_cast<unsigned long long>(microseconds % 1000));
  return text;
}

std::string StatusName(std::uint8_t status) {
  switch (status) {
    case 0x00:
      return "GOOD";
    case 0x02:
      return "CHECK CONDITION";
    case 0x08:
      return "BUSY";
    case 0x18:
      return "RESERVATION CONFLICT";
    default:
      return "status " + HexNumber(status);
  }
}

std::string AspiStatusName(std::uint8_t status) {
  switch (status) {
    case win::kSsPending:
      return "SS_PENDING";
    case win::kSsComp:
      return "SS_COMP";
    case win::kSsAborted:
      return "SS_ABORTED";
    case win::kSsErr:
      return "SS_ERR";
    case win::kSsInvalidCmd:
      return "SS_INVALID_CMD";
    case win::kSsInvalidHa:
      return "SS_INVALID_HA";
    case win::kSsNoDevice:
      return "SS_NO_DEVICE";
    default:
      return "ASPI status " + HexNumber(status);
  }
}

// Fixed-format (70h/71h) and descriptor-format (72h/73h) sense data.
std::string SenseText(const Bytes& sense) {
  if (sense.empty()) return "no sense data";
  // Bit 7 is a validity flag, not part of the format code: 0xF0 is format 70h.
  const std::uint8_t format = sense[0] & 0x7F;
  std::size_t keyAt = 2, ascAt = 12, ascqAt = 13;
  // The commas join three assignments under the one condition. Any other format code is read with
  // the fixed-format offsets.
  if (format == 0x72 || format == 0x73) keyAt = 1, ascAt = 2, ascqAt = 3;
  // Too short to hold a sense key, so the raw bytes are shown instead. Fixed format needs at least
  // 3 bytes here, descriptor format 2.
  if (sense.size() <= keyAt) return "sense " + Hex(sense);
  // In fixed format the upper bits of this byte carry other flags, so only the low four are the
  // key.
  const std::uint8_t key = sense[keyAt] & 0x0F;
  std::string text = "sense key " + Hex2(key) + "h " + SenseKeyName(key);
  // ASCQ lies behind ASC in both layouts, so this one test covers both reads. Fixed format needs
  // 14 bytes; with fewer, the key is printed alone.
  if (sense.size() > ascqAt) {
    text += " ASC " + Hex2(sense[ascAt]) + "h ASCQ " + Hex2(sense[ascqAt]) + "h";
  }
  return text;
}

std::string CommandText(const ScsiCommand& command, bool aspi) {
  std::ostringstream text;
  // The CDB may be empty, and its first byte must not be read then.
  const std::string name = command.cdb.empty() ? std::string() : OperationName(command.cdb[0]);
  text << (name.empty() ? "opcode" : name) << " [" << Hex(command.cdb) << "] "
       << static_cast<unsigned>(command.answered.pathId) << ":"
       << static_cast<unsigned>(command.answered.targetId) << ":"
       << static_cast<unsigned>(command.answered.lun);
  // Status, sense and data are results, so they are left out until the request has completed.
  if (!command.completed) {
    text << " -> not completed";
    return text.str();
  }
  text << " ->";
  if (aspi) text << " " << AspiStatusName(command.aspiStatus);
  if (aspi && command.hostStatus != 0) text << " host status " << HexNumber(command.hostStatus);
  text << " " << StatusName(command.scsiStatus);
  // Sense bytes are printed for CHECK CONDITION alone; with another status they are dropped even
  // if present.
  if (command.scsiStatus == win::kScsiStatusCheckCondition)
    text << ", " << SenseText(command.sense);
  text << ", data " << command.data.size();
  if (!command.data.empty()) text << " [" << Hex(command.data) << "]";
  return text.str();
}

// The registers of a DOS generic IOCTL without EDX, which points into the
// caller's memory; the DRIVE_MAP_INFO it pointed to instead.
std::string DosIoctlText(const Exchange& e) {
  const ByteReader in(e.in.data(), e.in.size());
  const ByteReader out(e.out.data(), e.out.size());
  std::ostringstream text;
  // Registers are little-endian, so the byte at reg_EBX's own offset is BL. The masks cut AX and
  // CX out of the 32-bit registers: 0x12345678 prints as 0x5678. A register that cannot be read
  // prints as 0.
  text << "; BL " << HexNumber(in.U8(offsetof(win::DiocRegisters, reg_EBX)).value_or(0)) << " AX "
       << HexNumber(in.U32Le(offsetof(win::DiocRegisters, reg_EAX)).value_or(0) & 0xFFFF) << " CX "
       << HexNumber(in.U32Le(offsetof(win::DiocRegisters, reg_ECX)).value_or(0) & 0xFFFF)
       << " -> carry "
       << (out.U32Le(offsetof(win::DiocRegisters, reg_Flags)).value_or(0) & win::kCarryFlag)
       << " AX "
       << HexNumber(out.U32Le(offsetof(win::DiocRegisters, reg_EAX)).value_or(0) & 0xFFFF);
  if (e.scsi) text << ", DRIVE_MAP_INFO [" << Hex(e.scsi->data) << "]";
  return text.str();
}

}  // namespace

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    // The separator goes before each byte but the first, so 0x12, 0x00 gives "12 00" and no bytes
    // give an empty string.
    if (!text.empty()) text += ' ';
    text += Hex2(byte);
  }
  return text;
}

std::string ControlCodeName(std::uint32_t code) {
  switch (code) {
    case win::kIoctlScsiGetInquiryData:
      return "IOCTL_SCSI_GET_INQUIRY_DATA";
    case win::kIoctlScsiGetCapabilities:
      return "IOCTL_SCSI_GET_CAPABILITIES";
    case win::kIoctlScsiGetAddress:
      return "IOCTL_SCSI_GET_ADDRESS";
    case win::kIoctlScsiPassThrough:
      return "IOCTL_SCSI_PASS_THROUGH";
    case win::kIoctlScsiPassThroughDirect:
      return "IOCTL_SCSI_PASS_THROUGH_DIRECT";
    case win::kIoctlDiskGetDriveGeometry:
      return "IOCTL_DISK_GET_DRIVE_GEOMETRY";
    case win::kVwin32DiocDosIoctl:
      return "VWIN32_DIOC_DOS_IOCTL";
    default:
      return {};
  }
}

std::string OperationName(std::uint8_t opcode) {
  switch (opcode) {
    case scsi::kTestUnitReady:
      return "TEST UNIT READY";
    case scsi::kInquiry:
      return "INQUIRY";
    case scsi::kModeSense6:
      return "MODE SENSE(6)";
    case scsi::kReadCapacity10:
      return "READ CAPACITY(10)";
    case scsi::kLogSense:
      return "LOG SENSE";
    case 0x03:
      return "REQUEST SENSE";
    case 0x5A:
      return "MODE SENSE(10)";
    default:
      return {};
  }
}

std::string AspiCommandName(std::uint8_t command) {
  switch (command) {
    case win::kScHaInquiry:
      return "SC_HA_INQUIRY";
    case win::kScGetDevType:
      return "SC_GET_DEV_TYPE";
    case win::kScExecScsiCmd:
      return "SC_EXEC_SCSI_CMD";
    case win::kScAbortSrb:
      return "SC_ABORT_SRB";
    case win::kScGetDiskInfo:
      return "SC_GET_DISK_INFO";
    default:
      return {};
  }
}

std::string SenseKeyName(std::uint8_t key) {
  static const char* const names[16] = {
      "NO SENSE",       "RECOVERED ERROR", "NOT READY",      "MEDIUM ERROR",
      "HARDWARE ERROR", "ILLEGAL REQUEST", "UNIT ATTENTION", "DATA PROTECT",
      "BLANK CHECK",    "VENDOR SPECIFIC", "COPY ABORTED",   "ABORTED COMMAND",
      "EQUAL",          "VOLUME OVERFLOW", "MISCOMPARE",     "COMPLETED"};
  // The mask keeps the index inside the 16 names whatever the caller passes: 0x1F reads entry 15.
  return names[key & 0x0F];
}

std::string TraceLine(const Exchange& e) {
  std::ostringstream line;
  line << "#" << e.sequence << " " << e.api;
  if (!e.target.empty()) line << " " << e.target;
  // What `code` holds depends on the entry point: a control code, an ASPI command, an access mask,
  // a returned value or milliseconds. Each branch formats it accordingly.
  if (e.api == "DeviceIoControl") {
    const std::string name = ControlCodeName(e.code);
    line << " " << (name.empty() ? "code" : name) << " (" << HexNumber(e.code) << ") in "
         << e.inSize << " out " << e.outSize << " returned " << e.returned;
  } else if (e.api == "SendASPI32Command") {
    const std::string name = AspiCommandName(static_cast<std::uint8_t>(e.code));
    line << " " << (name.empty() ? "command" : name) << " (" << HexNumber(e.code) << ")";
  } else if (e.api == "RegQueryValueExA" && e.succeeded) {
    line << " type " << e.type << " size " << e.returned;
  } else if (e.api == "CreateFileA" || e.api == "RegOpenKeyExA") {
    line << " access " << HexNumber(e.code);
  } else if (e.api == "GetLogicalDrives" || e.api == "RegisterWindowMessageA" ||
             e.api == "PostMessageA" || e.api == "GetASPI32SupportInfo") {
    line << " " << HexNumber(e.code);
  } else if (e.api == "WaitForSingleObject" || e.api == "Sleep") {
    line << " " << e.code << " ms";
  }

  // Tested before `succeeded`, so an ASPI request shows its returned status, such as SS_PENDING,
  // rather than a bare ok or failure.
  if (e.api == "SendASPI32Command") {
    line << ": " << AspiStatusName(static_cast<std::uint8_t>(e.result));
  } else if (e.succeeded) {
    // This reports the call itself; a SCSI status or DOS carry flag further along the line can
    // still tell of an error.
    line << ": ok";
  } else if (e.api == "WaitForSingleObject" && e.result == win::kWaitTimeout) {
    line << ": timed out";
  } else {
    line << ": failed, error " << e.error;
  }
  // This must precede the `scsi` tests, because here `scsi` carries the drive map and not a
  // command. A failed DOS call falls through to the branches below.
  if (e.api == "DeviceIoControl" && e.code == win::kVwin32DiocDosIoctl && e.succeeded) {
    // The carry flag and AX are the DOS function's own outcome.
    line << DosIoctlText(e);
  } else if (e.scsi && !e.scsi->cdb.empty()) {
    // An exchange whose `scsi` has no CDB goes on to the raw dumps below.
    line << "; " << CommandText(*e.scsi, e.api == "SendASPI32Command");
  } else if (e.api == "DeviceIoControl" && !e.out.empty()) {
    line << "; [" << Hex(e.out) << "]";
  } else if (e.api == "RegQueryValueExA" && !e.out.empty()) {
    line << "; [" << Hex(e.out) << "]";
  } else if (e.api == "SendASPI32Command" && !e.out.empty()) {
    line << "; [" << Hex(e.out) << "]";
  }
  line << " (" << Duration(e.microseconds) << ")";
  return line.str();
}

}  // namespace tlx::record
