/*
 * Turns numeric codes into words for display and into identifiers for scripts. Device types come
 * from one table that serves both forms, while the other named codes use a switch. A code without
 * a name is either formatted with its number or given a fixed word for unknown, so an unlisted
 * value still yields text. The functions keep no state and can be called in any order.
 */
#include "names.h"

#include <array>
#include <cstdio>

#include "tlxscan.h"

namespace tlx::tool {
namespace {

// The code is what a lookup compares; name is the form for people and id the one for scripts, such
// as "CD-ROM" and "cdrom".
struct DeviceType {
  std::uint32_t code;
  const char* name;
  const char* id;
};

// SCSI peripheral device types (SPC).
constexpr std::array<DeviceType, 20> kDeviceTypes = {{
    {0x00, "disk", "disk"},
    {0x01, "tape", "tape"},
    {0x02, "printer", "printer"},
    {0x03, "processor", "processor"},
    {0x04, "write-once", "write_once"},
    {0x05, "CD-ROM", "cdrom"},
    {0x06, "scanner", "scanner"},
    {0x07, "optical", "optical"},
    {0x08, "changer", "changer"},
    {0x09, "communications", "communications"},
    {0x0A, "graphic arts", "graphic_arts"},
    {0x0B, "graphic arts", "graphic_arts"},
    {0x0C, "storage array", "storage_array"},
    {0x0D, "enclosure", "enclosure"},
    {0x0E, "simplified disk", "simplified_disk"},
    {0x0F, "optical card", "optical_card"},
    {0x11, "object storage", "object_storage"},
    {0x12, "automation interface", "automation_interface"},
    {0x1E, "well-known unit", "well_known_unit"},
    {0x1F, "unknown", "unknown"},
}};

// The format must take exactly one unsigned value. The longest text made here, "width code
// 4294967295", has 21 characters and fits the buffer; snprintf would cut a longer one short.
std::string Format(const char* format, std::uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string DeviceTypeName(std::uint32_t type) {
  // Searched by code, not indexed, because the table has gaps: it skips 10h and jumps from 12h to
  // 1Eh. So 13h is not found and becomes "type 13h".
  for (const DeviceType& entry : kDeviceTypes) {
    if (entry.code == type) return entry.name;
  }
  return Format("type %02Xh", type);
}

std::string DeviceTypeId(std::uint32_t type) {
  for (const DeviceType& entry : kDeviceTypes) {
    if (entry.code == type) return entry.id;
  }
  return Format("type_%02xh", type);
}

std::string ConditionName(std::uint32_t condition) {
  switch (condition) {
    case TLXSCAN_CONDITION_OTHER:
      return "other";
    case TLXSCAN_CONDITION_OK:
      return "OK";
    case TLXSCAN_CONDITION_DEGRADED:
      return "degraded";
    case TLXSCAN_CONDITION_FAILED:
      return "failed";
    default:
      return "unknown";
  }
}

std::string UnitStatusName(std::uint32_t code) {
  switch (code) {
    case 1:
      return "not reported";
    case 2:
      return "no exception";
    case 8:
      return "failure predicted";
    default:
      return Format("code %u", code);
  }
}

bool PredictsFailure(std::uint32_t unitStatus) {
  // The same code that UnitStatusName calls "failure predicted"; the two must change together.
  return unitStatus == 8;
}

std::string InterfaceTypeName(std::uint32_t type) {
  switch (type) {
    case 1:
      return "other";
    case 2:
      return "ISA";
    case 3:
      return "EISA";
    case 4:
      return "PCI";
    default:
      return Format("interface %u", type);
  }
}

std::string BusWidthName(std::uint32_t code) {
  switch (code) {
    case 1:
      return "unknown";
    case 2:
      return "narrow";
    case 3:
      return "wide";
    default:
      return Format("width code %u", code);
  }
}

std::string QueryStatusId(std::uint32_t status) {
  switch (status) {
    case TLXSCAN_QUERY_OK:
      return "ok";
    case TLXSCAN_QUERY_BAD_REQUEST:
      return "bad_request";
    case TLXSCAN_QUERY_NOT_FOUND:
      return "not_found";
    default:
      return "unknown_status";
  }
}

std::string Identifier(const std::string& name) {
  std::string id;
  for (const char c : name) {
    // Only capitals, blanks and dashes change, so "code 7" becomes "code_7". "CD-ROM" would become
    // "cd_rom", which differs from the device table's "cdrom".
    id += c == ' ' || c == '-' ? '_' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return id;
}

std::string QueryStatusName(std::uint32_t status) {
  switch (status) {
    case TLXSCAN_QUERY_OK:
      return "QueryOk";
    case TLXSCAN_QUERY_BAD_REQUEST:
      return "QueryBadRequest";
    case TLXSCAN_QUERY_NOT_FOUND:
      return "QueryNotFound";
    default:
      return "unknown status";
  }
}

std::vector<std::string> DriveLetters(std::uint32_t mask) {
  std::vector<std::string> letters;
  for (unsigned bit = 0; bit < 26; ++bit) {
    // Bits 26 to 31 stand for no letter and are ignored. Mask 0Ch has bits 2 and 3 set and gives C
    // and D.
    if (mask & (1u << bit)) letters.push_back(std::string(1, static_cast<char>('A' + bit)));
  }
  return letters;
}

std::string SenseCodeText(std::uint32_t code) {
  // At least four digits, so a small code keeps its leading zero: 401h gives "0401h".
  return Format("%04Xh", code);
}

std::string Hex(std::uint32_t value) {
  return Format("0x%X", value);
}

}  // namespace tlx::tool
