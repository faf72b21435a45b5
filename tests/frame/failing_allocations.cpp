#include "frame/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread, so that only the thread under test sees the failure.
thread_local std::size_t countdown = 0;
thread_local bool failed = false;
// Calls of the platform under way on this thread: failures are held off
// while there are any.
thread_local int holdDepth = 0;

void* Allocate(std::size_t size) {
  if (holdDepth == 0 && countdown != 0 && --countdown == 0) {
    failed = true;
    return nullptr;
  }
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

namespace tlx::test {

void FailAllocation(std::size_t n) {
  countdown = n;
  failed = false;
}

bool AllocationFailed() {
  return failed;
}

SystemCallsDoNotFail::SystemCallsDoNotFail(platform::Platform& system)
    : sim::ForwardingPlatform(system), system_(system) {
  platform::Install(this);
}

SystemCallsDoNotFail::~SystemCallsDoNotFail() {
  platform::Install(&system_);
}

void SystemCallsDoNotFail::OnRequest() {
  ++holdDepth;
}

void SystemCallsDoNotFail::AfterRequest() {
  --holdDepth;
}

}  // namespace tlx::test

// The array forms call these.
void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
