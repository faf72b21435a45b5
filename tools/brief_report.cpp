/*
 * Flattens the inventory tree into a table with one row per logical unit. WriteBriefReport
 * collects all rows before it prints, because a column's width is known only when its last value
 * has been seen. Each Cell carries its text twice, so that the widths are measured without the
 * colour codes that go to the terminal.
 */
#include "brief_report.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "names.h"
#include "text_escape.h"
#include "text_report.h"
#include "tree_walk.h"

namespace tlx::tool {
namespace {

// Must match the number of cells Row lists: with fewer, the rest of the array would be cells
// without even a dash.
constexpr std::size_t kColumns = 10;

// A cell's text as it counts for the width, and as it is shown (coloured).
struct Cell {
  std::string plain;
  std::string shown;
};

// A text that is present but empty also becomes the dash, so no column of a row is blank.
Cell Plain(std::string text) {
  if (text.empty()) text = "-";
  return {text, text};
}

// Printable runs first, so the width is that of the text as it is printed.
Cell Text(const std::optional<std::string>& text) {
  return Plain(text ? Printable(*text) : std::string());
}

std::string Upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// Formats the value twice, once plain for the width and once in the caller's style; the two may
// differ in colour codes alone, or the padding comes out wrong.
Cell ConditionCell(const std::optional<std::uint32_t>& condition, const Style& style) {
  if (!condition) return Plain("");
  const Style plain(false);
  return {ConditionValue(*condition, plain), ConditionValue(*condition, style)};
}

Cell UnitStatusCell(const LunInfo& u, const Style& style) {
  const std::optional<std::uint32_t>& code = u.unitStatus;
  if (!code) return Plain("");
  const std::string number = " (" + std::to_string(*code) + ")";
  // Asked before PredictsFailure, so a unit whose drive was not opened is not shown as an alert.
  if (DriveNotOpened(u)) return Plain(kDriveNotOpened + number);
  if (!PredictsFailure(*code)) return Plain(UnitStatusName(*code) + number);
  const std::string text = Upper(UnitStatusName(*code)) + number;
  return {text, style.Alert(text)};
}

std::array<Cell, kColumns> Row(const ControllerInfo& c, const BusInfo& b, const DeviceInfo& d,
                               const LunInfo& u, const Style& style) {
  std::string letters;
  if (u.disk && u.disk->driveLetters) {
    for (const std::string& letter : DriveLetters(*u.disk->driveLetters)) {
      // Letters C and D give "C:,D:".
      letters += (letters.empty() ? "" : ",") + letter + ":";
    }
  }
  return {{
      Plain(std::to_string(c.key) + ":" + std::to_string(b.busNumber) + ":" +
            std::to_string(d.targetId) + ":" + std::to_string(u.lun)),
      Plain(u.deviceType ? DeviceTypeName(*u.deviceType) : ""),
      Text(u.vendorId),
      Text(u.productId),
      Text(u.revision),
      Text(u.serialNumber),
      Plain(u.disk && u.disk->sizeMib ? std::to_string(*u.disk->sizeMib) + " MiB" : ""),
      Plain(letters),
      ConditionCell(u.condition, style),
      UnitStatusCell(u, style),
  }};
}

}  // namespace

void WriteBriefReport(const Inventory& inventory, const Style& style, std::ostream& out) {
  if (inventory.controllers.empty()) {
    out << kNoControllers << '\n';
    return;
  }
  std::vector<std::array<Cell, kColumns>> rows;
  for (const ControllerInfo& c : inventory.controllers) {
    for (const BusInfo& b : c.buses) {
      for (const DeviceInfo& d : b.devices) {
        for (const LunInfo& u : d.luns) rows.push_back(Row(c, b, d, u, style));
      }
    }
  }
  if (rows.empty()) {
    const std::size_t count = inventory.controllers.size();
    out << "No logical units found on " << count << " controller" << (count == 1 ? "" : "s")
        << ".\n";
    return;
  }
  std::array<std::size_t, kColumns> widths{};
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < kColumns; ++i) {
      widths[i] = std::max(widths[i], row[i].plain.size());
    }
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < kColumns; ++i) {
      line += row[i].shown;
      // A value of 3 characters in a column 8 wide is followed by 8 - 3 + 2 = 7 blanks. The last
      // column gets none, so a line does not end in padding.
      if (i + 1 < kColumns) line += std::string(widths[i] - row[i].plain.size() + 2, ' ');
    }
    out << line << '\n';
  }
}

}  // namespace tlx::tool
