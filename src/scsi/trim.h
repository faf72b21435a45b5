// Trimming of the text a unit returns: newlines, blanks and tabs. A carriage
// return is kept.
#ifndef TLXSCAN_SCSI_TRIM_H
#define TLXSCAN_SCSI_TRIM_H

#include <string>

namespace tlx {

void TrimLeading(std::string& text);
void TrimTrailing(std::string& text);

}  // namespace tlx

#endif  // TLXSCAN_SCSI_TRIM_H
