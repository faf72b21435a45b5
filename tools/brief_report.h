// `tlxscan list --brief`: one line per logical unit, starting with its
// address, so that grep keeps the address with what it found.
#ifndef TLXSCAN_TOOLS_BRIEF_REPORT_H
#define TLXSCAN_TOOLS_BRIEF_REPORT_H

#include <ostream>

#include "terminal.h"
#include "tree_walk.h"

namespace tlx::tool {

// Columns, each as wide as its widest value, "-" where a field was not
// written: address (controller key:bus:target:LUN under selector 2, the
// port:path:target:lun of the port driver; adapter:0:target:lun with ASPI),
// type, vendor, product, revision, serial number, disk size, drive letters,
// Condition, unit status.
void WriteBriefReport(const Inventory& inventory, const Style& style, std::ostream& out);

}  // namespace tlx::tool

#endif  // TLXSCAN_TOOLS_BRIEF_REPORT_H
