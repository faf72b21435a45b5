/*
 * Turns the bytes of SCSI replies into values, keeping no state between calls. Fields are read
 * through ByteReader, which yields an empty optional for a byte beyond the reply. The inquiry,
 * serial number and log parsers then use 0, while the mode page and capacity parsers take it as no
 * answer. Whether the command succeeded is not judged here, so callers have to check that
 * themselves.
 */
#include "scsi/scsi_replies.h"

#include "scsi/scsi_commands.h"

namespace tlx::scsi {
namespace {

constexpr std::uint8_t kDeviceTypeMask = 0x1F;
constexpr std::size_t kInquiryRemovable = 1;
constexpr std::uint8_t kRemovableBit = 0x80;
constexpr std::size_t kInquiryFlags = 7;
constexpr std::uint8_t kWide32Bit = 0x40;
constexpr std::uint8_t kWide16Bit = 0x20;

constexpr std::size_t kSerialPageLength = 3;
constexpr std::size_t kSerialNumberStart = 4;

// MODE SENSE(6): the 4-byte mode parameter header, whose byte 3 is the length
// of the block descriptors that follow it, then the pages.
constexpr std::size_t kModeBlockDescriptorLength = 3;
constexpr std::size_t kModeHeaderSize = 4;
constexpr std::uint8_t kPageCodeMask = 0x3F;

constexpr std::size_t kLogPageCode = 0;
constexpr std::size_t kLogPageLengthHigh = 2;
constexpr std::size_t kLogPageLengthLow = 3;
// The page length counts from byte 4, so 6 is the least that reaches the qualifier in byte 9.
constexpr std::uint32_t kShortestIeLogPage = 6;
constexpr std::size_t kIeAsc = 8;
constexpr std::size_t kIeAscq = 9;

constexpr int kBytesPerMegabyteShift = 20;

}  // namespace

StandardInquiry ParseStandardInquiry(const ByteReader& reply) {
  StandardInquiry inquiry;
  inquiry.deviceType = reply.U8(0).value_or(0) & kDeviceTypeMask;
  inquiry.removable = (reply.U8(kInquiryRemovable).value_or(0) & kRemovableBit) != 0;
  inquiry.wide = (reply.U8(kInquiryFlags).value_or(0) & (kWide32Bit | kWide16Bit)) != 0;
  inquiry.vendorId = reply.Text(8, 8);
  inquiry.productId = reply.Text(16, 16);
  inquiry.revision = reply.Text(32, 4);
  return inquiry;
}

std::string ParseUnitSerialNumber(const ByteReader& page) {
  return page.Text(kSerialNumberStart, page.U8(kSerialPageLength).value_or(0));
}

bool HasIeControlPage(const ByteReader& modeData) {
  const std::optional<std::uint8_t> descriptors = modeData.U8(kModeBlockDescriptorLength);
  if (!descriptors) return false;
  // With one 8-byte descriptor the page code is at byte 12. The mask drops the two top bits, so
  // 0x9C still matches page 1Ch.
  const std::optional<std::uint8_t> pageCode = modeData.U8(kModeHeaderSize + *descriptors);
  return pageCode && (*pageCode & kPageCodeMask) == kInformationalExceptionsControlPage;
}

IeLogReport ParseIeLogPage(const ByteReader& page, const IeLogRules& rules) {
  IeLogReport report;
  if (rules.pageCodeChecked &&
      page.U8(kLogPageCode).value_or(0) != kInformationalExceptionsLogPage) {
    return report;
  }
  std::uint32_t pageLength = page.U8(kLogPageLengthLow).value_or(0);
  // Length bytes 01 04 give 260 here, whereas byte 3 alone gives 4 and so a short page.
  if (rules.twoBytePageLength) pageLength |= page.U8(kLogPageLengthHigh).value_or(0) << 8;
  if (pageLength < kShortestIeLogPage) {
    report.kind = IeLogKind::kShortPage;
    return report;
  }
  report.kind = IeLogKind::kParameter;
  const std::uint8_t asc = page.U8(kIeAsc).value_or(0);
  // Bytes 5Dh and 10h give 0x5D10 and an exception. A code of 0 or 1 is still stored with its
  // qualifier but reports none.
  report.senseCode = static_cast<std::uint16_t>(asc << 8 | page.U8(kIeAscq).value_or(0));
  report.exceptionReported = asc != 0 && asc != 1;
  return report;
}

std::optional<Capacity> ParseReadCapacity(const ByteReader& reply) {
  const std::optional<std::uint32_t> lastBlock = reply.U32Be(0);
  const std::optional<std::uint32_t> blockLength = reply.U32Be(4);
  if (!lastBlock || !blockLength) return std::nullopt;
  return Capacity{*lastBlock, *blockLength};
}

std::uint32_t CapacitySizeMb(const Capacity& capacity) {
  // Widened before adding 1, since a last block of 0xFFFFFFFF would wrap to 0 in 32 bits. Last
  // block 204799 with 512-byte blocks gives 104857600 bytes, hence 100.
  const std::uint64_t bytes = (std::uint64_t{capacity.lastBlock} + 1) * capacity.blockLength;
  return static_cast<std::uint32_t>(bytes >> kBytesPerMegabyteShift);
}

}  // namespace tlx::scsi
