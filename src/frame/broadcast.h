// The one outward signal besides the query results: a change of a reported
// Condition (for a disk, of its unit status code) is posted to all top-level
// windows.
#ifndef TLXSCAN_FRAME_BROADCAST_H
#define TLXSCAN_FRAME_BROADCAST_H

#include <cstdint>

namespace tlx {

// Run by a query right after it has written `value`. A value other than 1 that
// differs from `lastReported` is stored there and posted to HWND_BROADCAST
// with the registered message, wParam 4 and lParam 0. A return to 1 is never
// posted and leaves `lastReported` as it was.
void ReportConditionChange(std::uint8_t& lastReported, std::uint8_t value);

}  // namespace tlx

#endif  // TLXSCAN_FRAME_BROADCAST_H
