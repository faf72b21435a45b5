// The inventory as a person reads it: one block per controller, indented by
// layer, with the Conditions and predicted failures standing out.
#ifndef TLXSCAN_TOOLS_TEXT_REPORT_H
#define TLXSCAN_TOOLS_TEXT_REPORT_H

#include <ostream>
#include <string>

#include "terminal.h"
#include "tree_walk.h"

namespace tlx::tool {

// What the listings say of a machine without controllers.
inline constexpr const char* kNoControllers = "No storage controllers found.";
// What the brief listing shows for the unit status of a unit that
// DriveNotOpened names: not the unit's own "not reported".
inline constexpr const char* kDriveNotOpened = "drive not opened";

void WriteTextReport(const Inventory& inventory, const Style& style, std::ostream& out);

// "Condition OK (2)"; a Condition of 3 or worse in capitals.
std::string ConditionText(std::uint32_t condition, const Style& style);
// The same without the word "Condition": "OK (2)".
std::string ConditionValue(std::uint32_t condition, const Style& style);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_TEXT_REPORT_H
