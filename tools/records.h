// The five result records, field by field, from the offsets and widths of
// include/tlxscan.h, and the reading of a record buffer that a query filled.
#ifndef TLXSCAN_TOOLS_RECORDS_H
#define TLXSCAN_TOOLS_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tlx::tool {

enum class Layer { kController, kBus, kDevice, kLun, kDisk };

enum class FieldType { kU8, kU16, kU32, kText };

// What a field's number means, for showing it by name.
enum class Meaning {
  kPlain,
  kHex,
  kCondition,
  kUnitStatus,
  kDeviceType,
  kInterfaceType,
  kBusWidth,
  kFlag,
  kSenseCode,
  kDriveLetters,
  kSizeMib,
};

struct Field {
  std::string name;  // ControllerCondition, LunProductId, ...
  std::uint32_t offset = 0;
  std::uint32_t width = 0;
  FieldType type = FieldType::kU8;
  Meaning meaning = Meaning::kPlain;
};

struct LayerInfo {
  Layer layer;
  const char* command;     // "controller", "bus", ... as the query command names it
  const char* exportName;  // "GetScsiController", ... (the Ex form adds "Ex")
  std::uint32_t recordSize;
  std::size_t keyLength;
  std::vector<const char*> keyNames;  // "controller key", "bus", "target id", "LUN"
  std::vector<Field> fields;          // in record order
};

const LayerInfo& Info(Layer layer);
std::optional<Layer> LayerByCommand(const std::string& command);

// The pattern a record buffer is filled with before a query, so that the bytes
// the query left untouched can be told from those it wrote.
inline constexpr std::uint8_t kDefaultCanary = 0xA5;

// A record buffer after one query.
struct Record {
  Layer layer = Layer::kController;
  std::uint32_t status = 0;
  std::uint8_t canary = kDefaultCanary;
  std::vector<std::uint8_t> bytes;  // the whole record
  bool overrun = false;             // the call wrote past the record's end

  // A field counts as written when any of its bytes differs from the canary.
  // (Fields are written whole; a field whose value equals the pattern in
  // every byte cannot be told from an untouched one.)
  bool Written(const Field& field) const;
  bool ByteWritten(std::size_t at) const { return bytes[at] != canary; }
  // Fields are named by their offsets in include/tlxscan.h
  // (TLXSCAN_LUN_CONDITION_OFFSET), so that a misspelt field does not compile.
  // Little-endian number of a written u8/u16/u32 field.
  std::optional<std::uint32_t> Number(std::uint32_t fieldOffset) const;
  // The text of a written text field: its bytes up to the first zero, or
  // all of them when the text fills the field.
  std::optional<std::string> Text(std::uint32_t fieldOffset) const;
  // The field of this record's layer at that offset; null for none.
  const Field* Find(std::uint32_t fieldOffset) const;
};

std::uint32_t ReadLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                               std::size_t width);
std::string ReadText(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_RECORDS_H
