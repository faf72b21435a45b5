/*
 * Builds the byte images that simulated units return, and fills a machine's ports and registry.
 * The Put helpers write into buffers their callers have already sized and check no bounds.
 * MakeDisk joins the page builders into one unit, while AddPort turns a port's optional fields
 * into registry values before it stores the port. Registry writes here end in SetValue, and as the
 * maps order names with NoCaseLess, a second write in other capitals replaces the first.
 */
#include "machine.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tlx::sim {
namespace {

void PutU16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// High byte first, the order SCSI replies use: 512 is written as 00 00 02 00, where PutU32 would
// give 00 02 00 00.
void PutU32Be(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// `text` padded with `pad` or cut to `width` bytes at `at`, as INQUIRY fields are.
void PutField(Bytes& bytes, std::size_t at, const std::string& text, std::size_t width,
              std::uint8_t pad) {
  // Text that fills the field gets no terminator, so a reader must go by the width.
  for (std::size_t i = 0; i < width; ++i) {
    bytes[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
  }
}

// CM_RESOURCE_LIST with one full resource descriptor for bus 0 of
// `interfaceType` and two partial descriptors, the port range and the
// interrupt, as a SCSI miniport's ".Raw" entry records them.
Bytes ResourceList(std::uint32_t interfaceType, std::uint32_t ioAddress) {
  constexpr std::size_t kPartialSize = 16;
  // 4 bytes of count, 8 of interface type and bus, 8 of partial list header and two descriptors of
  // 16: 52 bytes, with the first descriptor at byte 20.
  Bytes bytes(4 + 8 + 8 + 2 * kPartialSize, 0);
  PutU32(bytes, 0, 1);  // Count
  PutU32(bytes, 4, interfaceType);
  PutU32(bytes, 8, 0);   // BusNumber
  PutU16(bytes, 12, 1);  // PartialResourceList.Version
  PutU16(bytes, 14, 1);  // Revision
  PutU32(bytes, 16, 2);  // Count
  std::size_t at = 20;
  bytes[at] = 1;                     // CmResourceTypePort
  bytes[at + 1] = 1;                 // CmResourceShareDeviceExclusive
  PutU16(bytes, at + 2, 1);          // CM_RESOURCE_PORT_IO
  PutU32(bytes, at + 4, ioAddress);  // Start, low part
  // 0x1F0 and 0x170 are the standard ATA command blocks, 8 ports wide; other addresses get 256.
  // Start is 64 bits wide, so its high half at byte 8 stays zero and the length follows at 12.
  PutU32(bytes, at + 12, ioAddress == 0x1F0 || ioAddress == 0x170 ? 8 : 0x100);  // Length
  at += kPartialSize;
  bytes[at] = 2;  // CmResourceTypeInterrupt
  bytes[at + 1] = 1;
  PutU32(bytes, at + 4, 11);           // Level
  PutU32(bytes, at + 8, 11);           // Vector
  PutU32(bytes, at + 12, 0xFFFFFFFF);  // Affinity
  return bytes;
}

}  // namespace

// Names that differ only in ASCII case are equivalent keys. Bytes above 0x7F are not folded and
// must match exactly.
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  // ASCII folding; compared as unsigned bytes, as the lower-case letters are.
  const auto fold = [](char c) {
    // Without the unsigned cast, bytes above 0x7F would sort before the letters wherever char is
    // signed.
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return fold(x) < fold(y); });
}

Port& Machine::AddPort(int number, Port port) {
  const std::string n = std::to_string(number);
  const std::string deviceMap = "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + n;
  if (port.driver) SetString(deviceMap, "Driver", *port.driver);
  if (port.ioAddress) SetDword(deviceMap, "IOAddress", *port.ioAddress);
  // The value name is built from the port number but its key from the driver, so nothing is
  // written without a driver name. A missing I/O address is recorded as 0.
  if (port.driver && port.interfaceType) {
    SetValue("HARDWARE\\RESOURCEMAP\\ScsiAdapter\\" + *port.driver,
             "\\Device\\ScsiPort" + n + ".Raw",
             RegistryValue{8, ResourceList(*port.interfaceType, port.ioAddress.value_or(0))});
  }
  // Replaces a port that already has this number; registry values written for the old one stay
  // unless overwritten above. The returned reference survives later AddPort calls, because map
  // nodes do not move.
  Port& stored = ports[number];
  // The move comes last because the registry writes above still read `port`.
  stored = std::move(port);
  return stored;
}

const Unit* Machine::FindUnit(int port, std::uint8_t pathId, std::uint8_t targetId,
                              std::uint8_t lun) const {
  const auto found = ports.find(port);
  if (found == ports.end()) return nullptr;
  // The first match wins if two units share an address. The pointer goes into the vector, so
  // adding or removing units can invalidate it.
  for (const Unit& unit : found->second.units) {
    if (unit.pathId == pathId && unit.targetId == targetId && unit.lun == lun) return &unit;
  }
  return nullptr;
}

Unit* Machine::FindUnit(int port, std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun) {
  // The cast only takes back the const that as_const added; the machine itself is not const here.
  return const_cast<Unit*>(std::as_const(*this).FindUnit(port, pathId, targetId, lun));
}

void Machine::SetValue(const std::string& keyPath, const std::string& name, RegistryValue value) {
  // Creates the key and the value when they are absent; otherwise both type and data are replaced.
  registry[keyPath].values[name] = std::move(value);
}

void Machine::SetDword(const std::string& keyPath, const std::string& name, std::uint32_t value) {
  Bytes data(4);
  PutU32(data, 0, value);
  SetValue(keyPath, name, RegistryValue{4, std::move(data)});
}

void Machine::SetString(const std::string& keyPath, const std::string& name,
                        const std::string& value) {
  Bytes data(value.begin(), value.end());
  // The terminator is part of the stored size: "atapi" takes 6 bytes.
  data.push_back(0);
  SetValue(keyPath, name, RegistryValue{1, std::move(data)});
}

Bytes MakeInquiry(std::uint8_t deviceType, const std::string& vendor, const std::string& product,
                  const std::string& revision, bool removable, std::uint8_t byte7, bool nulPadded) {
  const std::uint8_t pad = nulPadded ? 0 : ' ';
  Bytes bytes(36, 0);
  bytes[0] = deviceType;
  bytes[1] = removable ? 0x80 : 0x00;
  bytes[2] = 0x02;  // SCSI-2
  bytes[3] = 0x02;  // response data format
  // Additional length counts the bytes after this one: 31 of the 36.
  bytes[4] = 36 - 5;
  bytes[7] = byte7;
  // The three fields adjoin, at bytes 8-15, 16-31 and 32-35, and so fill the buffer to its end.
  PutField(bytes, 8, vendor, 8, pad);
  PutField(bytes, 16, product, 16, pad);
  PutField(bytes, 32, revision, 4, pad);
  return bytes;
}

Bytes MakeSerialNumberPage(const std::string& serial, std::uint8_t deviceType) {
  // The page length is one byte, so a serial of 300 characters keeps its first 255. An empty
  // serial still gives a valid page, of length 0.
  const std::size_t length = std::min<std::size_t>(serial.size(), 255);
  Bytes bytes(4 + length, 0);
  bytes[0] = deviceType;
  bytes[1] = 0x80;
  bytes[3] = static_cast<std::uint8_t>(length);
  std::copy(serial.begin(), serial.begin() + static_cast<std::ptrdiff_t>(length),
            bytes.begin() + 4);
  return bytes;
}

Bytes MakeModePage1C(std::uint8_t pageByte, std::uint8_t blockDescriptorLength) {
  constexpr std::size_t kHeaderSize = 4;
  constexpr std::size_t kPageSize = 12;
  // The defaults give 4 + 8 + 12 = 24 bytes and a mode data length of 23. A descriptor length of
  // 255 gives 271 bytes, where the length is held at 255.
  Bytes bytes(kHeaderSize + blockDescriptorLength + kPageSize, 0);
  // The mode data length counts the bytes after it, at most 255.
  bytes[0] = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size() - 1, 0xFF));
  bytes[3] = blockDescriptorLength;
  // The last three bytes of a descriptor hold the block length, high byte first, so 2 in the
  // middle one means 0x000200. A shorter descriptor area has no room for it and stays zero.
  if (blockDescriptorLength >= 8) bytes[kHeaderSize + 6] = 0x02;  // block length 512
  std::uint8_t* page = bytes.data() + kHeaderSize + blockDescriptorLength;
  page[0] = pageByte;
  page[1] = 0x0A;  // page length
  page[3] = 0x06;  // MRIE: report informational exceptions on request
  return bytes;
}

Bytes MakeLogPage2F(std::uint8_t asc, std::uint8_t ascq, std::uint8_t pageLength) {
  Bytes bytes(4 + std::size_t{pageLength}, 0);
  bytes[0] = 0x2F;
  bytes[3] = pageLength;
  // Parameter 0000h: control byte, parameter length, then the additional
  // sense code and qualifier and the most recent temperature reading.
  const std::uint8_t parameter[] = {
      0x00, 0x00, 0x03, static_cast<std::uint8_t>(pageLength > 4 ? pageLength - 4 : 0),
      asc,  ascq, 40,   0};
  // Stops at the shorter of parameter and page. A page length of 8 takes all 8 bytes, with
  // parameter length 4; 2 takes only the parameter code; 12 leaves four zero bytes at the end.
  for (std::size_t i = 0; i < sizeof parameter && 4 + i < bytes.size(); ++i) {
    bytes[4 + i] = parameter[i];
  }
  return bytes;
}

Bytes MakeReadCapacity(std::uint32_t lastBlock, std::uint32_t blockLength) {
  Bytes bytes(8, 0);
  PutU32Be(bytes, 0, lastBlock);
  PutU32Be(bytes, 4, blockLength);
  return bytes;
}

Unit MakeDisk(std::uint8_t targetId, const std::string& vendor, const std::string& product,
              const std::string& serial) {
  Unit unit;
  unit.targetId = targetId;
  unit.inquiry = MakeInquiry(0, vendor, product, "0001");
  unit.serialNumberPage = MakeSerialNumberPage(serial);
  unit.modePage1C = MakeModePage1C();
  unit.logPage2F = MakeLogPage2F(0, 0);
  // The first number is the last block's address, not the count: (0x3FFFFF + 1) * 512 = 2147483648
  // bytes.
  unit.readCapacity = MakeReadCapacity(0x003FFFFF, 512);  // 2 GiB
  return unit;
}

}  // namespace tlx::sim
