/*
 * Lays out five record types as tables of named fields and decodes filled record buffers through
 * them. The layer builders run once, when Layers is first called, and Info hands out references
 * into that one table. Record's Number and Text look a field up by offset, check against the
 * canary that the call wrote it, and only then decode as many bytes as the field's width allows.
 * The order of the table must follow the Layer enum, because Info uses the enum value as an index.
 */
#include "records.h"

#include <string>

#include "tlxscan.h"

namespace tlx::tool {
namespace {

// Width and type are set together in these helpers, because Number takes its byte count from the
// width alone. The name ends up in Field's own std::string, so a caller may pass a pointer that
// lives only for the call.
Field U8(const char* name, std::uint32_t offset, Meaning meaning = Meaning::kPlain) {
  return {name, offset, 1, FieldType::kU8, meaning};
}
Field U16(const char* name, std::uint32_t offset, Meaning meaning = Meaning::kPlain) {
  return {name, offset, 2, FieldType::kU16, meaning};
}
Field U32(const char* name, std::uint32_t offset, Meaning meaning = Meaning::kPlain) {
  return {name, offset, 4, FieldType::kU32, meaning};
}
// The width is the whole field in bytes. A text that fills it has no closing zero, so readers must
// stop at the width as well.
Field Text(const char* name, std::uint32_t offset, std::uint32_t width) {
  return {name, offset, width, FieldType::kText, Meaning::kPlain};
}

// `count` u32 words named prefix1, prefix2, ... every 4 bytes from `offset`.
void AddWords(std::vector<Field>& fields, const std::string& prefix, std::uint32_t offset,
              std::uint32_t count) {
  // Names count from 1 but offsets from 0: with i = 2 the word is prefix3 at offset + 8.
  for (std::uint32_t i = 0; i < count; ++i) {
    fields.push_back(
        {prefix + std::to_string(i + 1), offset + 4 * i, 4, FieldType::kU32, Meaning::kHex});
  }
}

// The initializer goes by position, so its values must keep the order of LayerInfo's members. The
// key length and the list of key names are separate entries that have to agree, here one and one.
LayerInfo ControllerLayer() {
  LayerInfo info{Layer::kController,
                 "controller",
                 "GetScsiController",
                 TLXSCAN_CONTROLLER_RECORD_SIZE,
                 1,
                 {"controller key"},
                 {}};
  // Lookup goes by offset, so a field's place in this list does not change what Number or Text
  // finds. The list still keeps record order, as LayerInfo states.
  info.fields = {
      U8("ControllerCondition", TLXSCAN_CONTROLLER_CONDITION_OFFSET, Meaning::kCondition),
      U8("ControllerStatus", TLXSCAN_CONTROLLER_STATUS_OFFSET),
      Text("ControllerDriverName", TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET,
           TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH),
      Text("ControllerDescription", TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET,
           TLXSCAN_CONTROLLER_DESCRIPTION_WIDTH),
      U16("ControllerReservedShort1", TLXSCAN_CONTROLLER_RESERVED_SHORT1_OFFSET),
      U16("ControllerReservedShort2", TLXSCAN_CONTROLLER_RESERVED_SHORT2_OFFSET),
      U32("ControllerReservedWord1", TLXSCAN_CONTROLLER_RESERVED_WORD1_OFFSET, Meaning::kHex),
      U32("ControllerIoAddress", TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET, Meaning::kHex),
      U8("ControllerTypeCode", TLXSCAN_CONTROLLER_TYPE_CODE_OFFSET),
      U8("ControllerInterfaceType", TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET,
         Meaning::kInterfaceType),
      U32("ControllerReservedWord2", TLXSCAN_CONTROLLER_RESERVED_WORD2_OFFSET, Meaning::kHex),
      U8("ControllerBusCount", TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET),
      Text("ControllerReservedText1", TLXSCAN_CONTROLLER_RESERVED_TEXT1_OFFSET,
           TLXSCAN_CONTROLLER_RESERVED_TEXT1_WIDTH),
      Text("ControllerReservedText2", TLXSCAN_CONTROLLER_RESERVED_TEXT2_OFFSET,
           TLXSCAN_CONTROLLER_RESERVED_TEXT2_WIDTH),
      Text("ControllerReservedText3", TLXSCAN_CONTROLLER_RESERVED_TEXT3_OFFSET,
           TLXSCAN_CONTROLLER_RESERVED_TEXT3_WIDTH),
      U32("ControllerAdapterScsiId", TLXSCAN_CONTROLLER_ADAPTER_SCSI_ID_OFFSET),
      U8("ControllerReservedByte", TLXSCAN_CONTROLLER_RESERVED_BYTE_OFFSET),
  };
  return info;
}

// The fixed words are listed singly instead of through AddWords, because the controller's I/O
// address stands between the third and the fourth.
LayerInfo BusLayer() {
  LayerInfo info{
      Layer::kBus, "bus", "GetScsiBus", TLXSCAN_BUS_RECORD_SIZE, 2, {"controller key", "bus"}, {}};
  info.fields = {
      U8("BusCondition", TLXSCAN_BUS_CONDITION_OFFSET, Meaning::kCondition),
      U8("BusStatus", TLXSCAN_BUS_STATUS_OFFSET),
      U8("BusInitiatorId", TLXSCAN_BUS_INITIATOR_ID_OFFSET),
      U32("BusFixedWord1", TLXSCAN_BUS_FIXED_WORD1_OFFSET, Meaning::kHex),
      U32("BusFixedWord2", TLXSCAN_BUS_FIXED_WORD2_OFFSET, Meaning::kHex),
      U32("BusFixedWord3", TLXSCAN_BUS_FIXED_WORD3_OFFSET, Meaning::kHex),
      U32("BusControllerIoAddress", TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_OFFSET, Meaning::kHex),
      U32("BusFixedWord4", TLXSCAN_BUS_FIXED_WORD4_OFFSET, Meaning::kHex),
  };
  return info;
}

// Status comes before condition here, the reverse of the controller and bus lists, so a field's
// position must not be used to find the same item in another layer.
LayerInfo DeviceLayer() {
  LayerInfo info{Layer::kDevice,
                 "device",
                 "GetScsiDevice",
                 TLXSCAN_DEVICE_RECORD_SIZE,
                 3,
                 {"controller key", "bus", "target id"},
                 {}};
  info.fields = {
      U8("DeviceStatus", TLXSCAN_DEVICE_STATUS_OFFSET),
      U8("DeviceCondition", TLXSCAN_DEVICE_CONDITION_OFFSET, Meaning::kCondition),
      U8("DeviceFixedByte1", TLXSCAN_DEVICE_FIXED_BYTE1_OFFSET),
      U8("DeviceFixedByte2", TLXSCAN_DEVICE_FIXED_BYTE2_OFFSET),
  };
  // AddWords appends, so it has to come after the assignment to fields, which replaces the whole
  // list.
  AddWords(info.fields, "DeviceFixedWord", TLXSCAN_DEVICE_FIXED_WORD1_OFFSET,
           TLXSCAN_DEVICE_FIXED_WORD_COUNT);
  return info;
}

LayerInfo LunLayer() {
  LayerInfo info{Layer::kLun,
                 "lun",
                 "GetScsiLun",
                 TLXSCAN_LUN_RECORD_SIZE,
                 4,
                 {"controller key", "bus", "target id", "LUN"},
                 {}};
  info.fields = {
      U8("LunUnitStatus", TLXSCAN_LUN_UNIT_STATUS_OFFSET, Meaning::kUnitStatus),
      U8("LunCondition", TLXSCAN_LUN_CONDITION_OFFSET, Meaning::kCondition),
      U8("LunDeviceType", TLXSCAN_LUN_DEVICE_TYPE_OFFSET, Meaning::kDeviceType),
      Text("LunProductId", TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH),
      Text("LunRevision", TLXSCAN_LUN_REVISION_OFFSET, TLXSCAN_LUN_REVISION_WIDTH),
      Text("LunVendorId", TLXSCAN_LUN_VENDOR_ID_OFFSET, TLXSCAN_LUN_VENDOR_ID_WIDTH),
      Text("LunSerialNumber", TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH),
  };
  AddWords(info.fields, "LunFixedWord", TLXSCAN_LUN_FIXED_WORD1_OFFSET,
           TLXSCAN_LUN_FIXED_WORD_COUNT);
  // These fields are pushed after the fixed words to keep the list in record order; putting them
  // in the braces above would place them before those words.
  info.fields.push_back(U32("LunBusWidth", TLXSCAN_LUN_BUS_WIDTH_OFFSET, Meaning::kBusWidth));
  info.fields.push_back(U32("LunIeSupported", TLXSCAN_LUN_IE_SUPPORTED_OFFSET, Meaning::kFlag));
  info.fields.push_back(
      U16("LunIeSenseCode", TLXSCAN_LUN_IE_SENSE_CODE_OFFSET, Meaning::kSenseCode));
  info.fields.push_back(U32("LunRemovable", TLXSCAN_LUN_REMOVABLE_OFFSET, Meaning::kFlag));
  return info;
}

// The key has the same four parts as the lun layer's, so only the layer, the command and the
// export name tell the two requests apart.
LayerInfo DiskLayer() {
  LayerInfo info{Layer::kDisk,
                 "disk",
                 "GetScsiDisk",
                 TLXSCAN_DISK_RECORD_SIZE,
                 4,
                 {"controller key", "bus", "target id", "LUN"},
                 {}};
  info.fields = {
      U8("DiskUnitStatus", TLXSCAN_DISK_UNIT_STATUS_OFFSET, Meaning::kUnitStatus),
      U32("DiskSize", TLXSCAN_DISK_SIZE_OFFSET, Meaning::kSizeMib),
  };
  AddWords(info.fields, "DiskFixedWord", TLXSCAN_DISK_FIXED_WORD1_OFFSET,
           TLXSCAN_DISK_FIXED_WORD_COUNT);
  info.fields.push_back(U32("DiskBytesPerSector", TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET));
  for (std::uint32_t i = 0; i < TLXSCAN_DISK_FIXED_BYTE_COUNT; ++i) {
    // The temporary string behind c_str() lives until the end of this full expression, by which
    // time the Field holds its own copy of the name.
    info.fields.push_back(
        U8(("DiskFixedByte" + std::to_string(i + 1)).c_str(), TLXSCAN_DISK_FIXED_BYTE1_OFFSET + i));
  }
  info.fields.push_back(
      U32("DiskDriveLetters", TLXSCAN_DISK_DRIVE_LETTERS_OFFSET, Meaning::kDriveLetters));
  return info;
}

const std::vector<LayerInfo>& Layers() {
  // Entries must stand in the order of the Layer enumerators. Being a function-local static, the
  // table is built on first use and then kept, so references to its entries stay valid for later
  // calls.
  static const std::vector<LayerInfo> layers = {ControllerLayer(), BusLayer(), DeviceLayer(),
                                                LunLayer(), DiskLayer()};
  return layers;
}

}  // namespace

const LayerInfo& Info(Layer layer) {
  // kDevice has the value 2 and so picks the third entry. The index is not range-checked: the
  // argument must be one of the declared enumerators.
  return Layers()[static_cast<std::size_t>(layer)];
}

std::optional<Layer> LayerByCommand(const std::string& command) {
  for (const LayerInfo& info : Layers()) {
    // The comparison is exact, so "Bus" does not match "bus"; an unknown word gives an empty
    // result rather than a default layer.
    if (command == info.command) return info.layer;
  }
  return std::nullopt;
}

std::uint32_t ReadLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                               std::size_t width) {
  std::uint32_t value = 0;
  // Starts at the highest byte and shifts down to the lowest: for bytes 34h 12h and width 2, value
  // becomes 12h, then 1234h. Width 0 gives 0, and at() throws when the range leaves the buffer.
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes.at(offset + i);
  return value;
}

std::string ReadText(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                     std::size_t width) {
  std::string text;
  // The width is tested before the byte is read, so a full field is not read past its end. The
  // at() call has already checked the index that the body uses.
  for (std::size_t i = 0; i < width && bytes.at(offset + i) != 0; ++i) {
    text.push_back(static_cast<char>(bytes[offset + i]));
  }
  return text;
}

const Field* Record::Find(std::uint32_t fieldOffset) const {
  for (const Field& field : Info(layer).fields) {
    // Only a field's first byte matches; an offset inside a wider field finds nothing.
    if (field.offset == fieldOffset) return &field;
  }
  return nullptr;
}

bool Record::Written(const Field& field) const {
  for (std::uint32_t i = 0; i < field.width; ++i) {
    // One differing byte is enough: with canary A5h, a u16 stored as A5h 00h counts as written
    // through its second byte. ByteWritten does no range check, so the buffer must cover the whole
    // field.
    if (ByteWritten(field.offset + i)) return true;
  }
  return false;
}

std::optional<std::uint32_t> Record::Number(std::uint32_t fieldOffset) const {
  const Field* field = Find(fieldOffset);
  // An empty result has three causes: no field at this offset, a text field, or an untouched one.
  // Callers cannot tell them apart from the result alone.
  if (!field || field->type == FieldType::kText || !Written(*field)) return std::nullopt;
  return ReadLittleEndian(bytes, field->offset, field->width);
}

std::optional<std::string> Record::Text(std::uint32_t fieldOffset) const {
  const Field* field = Find(fieldOffset);
  // The mirror of Number's test: a numeric field gives nothing here. A written field that starts
  // with a zero byte gives an empty string, which differs from no result.
  if (!field || field->type != FieldType::kText || !Written(*field)) return std::nullopt;
  return ReadText(bytes, field->offset, field->width);
}

}  // namespace tlx::tool
