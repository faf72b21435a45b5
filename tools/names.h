// Names for the numbers the records carry: peripheral device types, Conditions,
// unit status codes, bus interface types and bus widths.
#ifndef TLXSCAN_TOOLS_NAMES_H
#define TLXSCAN_TOOLS_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace tlx::tool {

// The SCSI peripheral device type (INQUIRY byte 0, bits 0-4) by name: "disk",
// "tape", "CD-ROM", ...; "type 13h" for a code without a name.
std::string DeviceTypeName(std::uint32_t type);
// The same as an identifier for scripts: "disk", "tape", "cdrom", ...; "type_13h".
std::string DeviceTypeId(std::uint32_t type);

// "other", "OK", "degraded", "failed"; "unknown" outside 1..4.
std::string ConditionName(std::uint32_t condition);

// Unit status codes: 1 "not reported", 2 "no exception", 8 "failure predicted".
std::string UnitStatusName(std::uint32_t code);
bool PredictsFailure(std::uint32_t unitStatus);

// The bus interface of a controller: 1 other, 2 ISA, 3 EISA, 4 PCI.
std::string InterfaceTypeName(std::uint32_t type);

// The unit's data-bus width code: 1 unknown, 2 narrow (8-bit), 3 wide.
std::string BusWidthName(std::uint32_t code);

// The query status by name: QueryOk, QueryBadRequest, QueryNotFound.
std::string QueryStatusName(std::uint32_t status);
// "ok", "bad_request", "not_found".
std::string QueryStatusId(std::uint32_t status);

// A display name as an identifier: lower case, blanks and dashes as '_'
// ("failure predicted" -> "failure_predicted", "OK" -> "ok").
std::string Identifier(const std::string& name);

// Drive letters of a mask, bit n for letter A + n: {"C", "D"}.
std::vector<std::string> DriveLetters(std::uint32_t mask);

// "5D10h": additional sense code and qualifier, as SCSI texts write them.
std::string SenseCodeText(std::uint32_t code);

// "0x1F0".
std::string Hex(std::uint32_t value);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_NAMES_H
