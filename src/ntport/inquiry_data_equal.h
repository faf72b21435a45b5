// Whether two snapshots of a port's inquiry data describe the same adapter.
#ifndef TLXSCAN_NTPORT_INQUIRY_DATA_EQUAL_H
#define TLXSCAN_NTPORT_INQUIRY_DATA_EQUAL_H

#include <cstdint>

namespace tlx {

// Compares the bus entries and every unit's header and INQUIRY bytes, as far
// as they lie inside the returned bytes. Bytes 5 and 6 of each compared
// INQUIRY are cleared in both buffers first (they differ between the port's
// and a drive's view of one unit) and stay cleared. Different lengths compare
// unequal without being examined.
bool InquiryDataEqual(std::uint8_t* a, std::uint8_t* b, std::uint32_t lengthA,
                      std::uint32_t lengthB);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_INQUIRY_DATA_EQUAL_H
