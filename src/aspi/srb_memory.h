// The memory one ASPI request block lives in: a semaphore handle, then the
// SRB. The completion routine and the wait find the semaphore just before the
// SRB address that ASPI hands back.
#ifndef TLXSCAN_ASPI_SRB_MEMORY_H
#define TLXSCAN_ASPI_SRB_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/win_types.h"

namespace tlx {

// Bytes in front of the SRB: the semaphore handle, 4 bytes on 32-bit Windows
// (the handle is pointer-sized on 64-bit builds).
inline constexpr std::size_t kSrbMemoryHeaderSize = sizeof(win::Handle);
// No request block lives in less.
inline constexpr std::size_t kSrbMemoryMinimumSize = 128;

// The semaphore handle stored in front of `srb`; 0 when the block has none.
win::Handle SemaphoreOfSrb(const void* srb);

class SrbMemory {
 public:
  // Zero-filled memory for an SRB of `srbSize` bytes; null when it cannot be
  // allocated.
  static std::unique_ptr<SrbMemory> Create(std::size_t srbSize);
  // Closes the semaphore, when there is one, and frees the memory.
  ~SrbMemory();
  SrbMemory(const SrbMemory&) = delete;
  SrbMemory& operator=(const SrbMemory&) = delete;

  std::uint8_t* Srb() { return bytes_.get() + kSrbMemoryHeaderSize; }
  const std::uint8_t* Srb() const { return bytes_.get() + kSrbMemoryHeaderSize; }
  // The bytes from the SRB's start to the end of the memory.
  std::size_t SrbCapacity() const { return size_ - kSrbMemoryHeaderSize; }

  win::Handle Semaphore() const { return SemaphoreOfSrb(Srb()); }
  // Takes ownership of `semaphore`.
  void SetSemaphore(win::Handle semaphore);

 private:
  SrbMemory(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size);

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

}  // namespace tlx

#endif  // TLXSCAN_ASPI_SRB_MEMORY_H
