/*
 * Lays out one zeroed allocation as a handle followed by the SRB, so that code holding just the
 * SRB address can step back to the semaphore.
 */
#include "aspi/srb_memory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace tlx {

win::Handle SemaphoreOfSrb(const void* srb) {
  win::Handle semaphore = 0;
  std::memcpy(&semaphore, static_cast<const std::uint8_t*>(srb) - kSrbMemoryHeaderSize,
              sizeof semaphore);
  return semaphore;
}

std::unique_ptr<SrbMemory> SrbMemory::Create(std::size_t srbSize) {
  // With a 4-byte handle, a 64-byte SRB needs 68 bytes and gets 128.
  const std::size_t size = std::max(srbSize + kSrbMemoryHeaderSize, kSrbMemoryMinimumSize);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]());
  if (!bytes) return nullptr;
  return std::unique_ptr<SrbMemory>(new (std::nothrow) SrbMemory(std::move(bytes), size));
}

SrbMemory::SrbMemory(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size)
    : bytes_(std::move(bytes)), size_(size) {}

SrbMemory::~SrbMemory() {
  const win::Handle semaphore = Semaphore();
  if (semaphore != 0) platform::Current().CloseHandle(semaphore);
}

// An earlier handle is overwritten without being closed, so set it once per block.
void SrbMemory::SetSemaphore(win::Handle semaphore) {
  std::memcpy(bytes_.get(), &semaphore, sizeof semaphore);
}

}  // namespace tlx
