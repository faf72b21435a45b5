// A data buffer that meets the adapter's alignment: the raw allocation is
// owned by the caller, the aligned pointer lies inside it.
#ifndef TLXSCAN_NTPORT_ALIGNED_BUFFER_H
#define TLXSCAN_NTPORT_ALIGNED_BUFFER_H

#include <cstdint>
#include <memory>

namespace tlx {

using RawBuffer = std::unique_ptr<std::uint8_t[]>;

// Adapters align direct transfers to at most a page: a buffer aligned to one
// meets every mask up to this.
inline constexpr std::uint32_t kPageAlignmentMask = 0xFFF;

// Null (and `raw` null) for a size of 0 or a failed allocation. A mask of 0
// allocates `size` bytes and returns them; otherwise `size` + `mask` + 1 bytes
// are allocated and (allocation + `mask`) with the mask's bits cleared is
// returned: an address with none of them set, at most `mask` bytes into the
// allocation (for a mask of the form 2^k - 1, the first such address). A mask
// so large that the allocation would not fit in 32 bits fails. The buffer is
// not cleared.
std::uint8_t* AllocAlignedBuffer(std::uint32_t size, std::uint32_t mask, RawBuffer& raw);

}  // namespace tlx

#endif  // TLXSCAN_NTPORT_ALIGNED_BUFFER_H
