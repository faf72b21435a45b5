#include "ntport/aligned_buffer.h"

#include <new>

namespace tlx {

std::uint8_t* AllocAlignedBuffer(std::uint32_t size, std::uint32_t mask, RawBuffer& raw) {
  raw.reset();
  if (size == 0) return nullptr;
  const std::uint64_t total = std::uint64_t{size} + mask + (mask != 0 ? 1 : 0);
  if (total > 0xFFFFFFFFu) return nullptr;
  raw.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(total)]);
  if (!raw) return nullptr;
  if (mask == 0) return raw.get();
  // Rounding up clears the mask's bits and moves by at most `mask` bytes, so
  // the `size` bytes from there stay inside the allocation.
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw.get());
  const std::uintptr_t aligned = (start + mask) & ~static_cast<std::uintptr_t>(mask);
  return raw.get() + (aligned - start);
}

}  // namespace tlx
