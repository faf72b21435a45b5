// The replies of the SCSI commands in scsi_commands.h, read through the
// bounds-checked reader over the bytes that came back. Where the NT and the
// ASPI implementations read a reply differently, the difference is a
// parameter here or a step of their own after the parse.
#ifndef TLXSCAN_SCSI_SCSI_REPLIES_H
#define TLXSCAN_SCSI_SCSI_REPLIES_H

#include <cstdint>
#include <optional>
#include <string>

#include "platform/byte_reader.h"

namespace tlx::scsi {

// Standard INQUIRY data. A short reply gives the fields it holds; the others
// keep these start values. The texts end at their first zero byte and keep
// their blanks.
struct StandardInquiry {
  std::uint8_t deviceType = 0;  // peripheral device type, byte 0 bits 4 to 0
  bool removable = false;       // RMB, byte 1 bit 7
  bool wide = false;            // WBus32 or WBus16 in byte 7
  std::string vendorId;         // bytes 8 to 15
  std::string productId;        // bytes 16 to 31
  std::string revision;         // bytes 32 to 35
};
StandardInquiry ParseStandardInquiry(const ByteReader& reply);

// The Unit Serial Number page: the length byte 3 announces, cut at the reply's
// end and at the first zero byte, untrimmed.
std::string ParseUnitSerialNumber(const ByteReader& page);

// MODE SENSE(6): true when the first page, after the header and as many block
// descriptor bytes as header byte 3 gives (none, one 8-byte descriptor or
// more), is the Informational Exceptions Control page. A page that would start
// past the bytes in `modeData` is not there.
bool HasIeControlPage(const ByteReader& modeData);

// How a platform family reads the Informational Exceptions log page.
struct IeLogRules {
  bool pageCodeChecked;    // byte 0 must be exactly 0x2F, else the reply is not the page
  bool twoBytePageLength;  // the page length is bytes 2 and 3; otherwise byte 3 alone
};
inline constexpr IeLogRules kNtIeLogRules{false, false};
inline constexpr IeLogRules kAspiIeLogRules{true, true};

enum class IeLogKind {
  kNotThePage,  // only where the rules check the page code
  kShortPage,   // page length below 6: no parameter 0000h
  kParameter,   // parameter 0000h is there
};
struct IeLogReport {
  IeLogKind kind = IeLogKind::kNotThePage;
  // Parameter 0000h: its additional sense code and qualifier, and whether the
  // code (other than 0 or 1) reports an exception; 0 and false otherwise.
  std::uint16_t senseCode = 0;
  bool exceptionReported = false;
};
IeLogReport ParseIeLogPage(const ByteReader& page, const IeLogRules& rules);

// READ CAPACITY(10): the last logical block address and the block length,
// big-endian; nothing when the reply is shorter than 8 bytes.
struct Capacity {
  std::uint32_t lastBlock = 0;
  std::uint32_t blockLength = 0;
};
std::optional<Capacity> ParseReadCapacity(const ByteReader& reply);
// (last block + 1) x block length in 64 bits, in units of 2^20 bytes, low 32 bits.
std::uint32_t CapacitySizeMb(const Capacity& capacity);

}  // namespace tlx::scsi

#endif  // TLXSCAN_SCSI_SCSI_REPLIES_H
