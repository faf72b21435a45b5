// Makes one allocation of the library fail, through the program's own
// operator new: a throwing new throws std::bad_alloc, a nothrow new gives
// null. Every other allocation goes to malloc as usual.
#ifndef TLXSCAN_TESTS_FRAME_FAILING_ALLOCATIONS_H
#define TLXSCAN_TESTS_FRAME_FAILING_ALLOCATIONS_H

#include <cstddef>

#include "forwarding_platform.h"
#include "platform/platform.h"

namespace tlx::test {

// The `n`th allocation of the calling thread from now on (1: the next one)
// fails; 0 fails none. Allocations inside the platform's calls are not
// counted while a SystemCallsDoNotFail is installed.
void FailAllocation(std::size_t n);

// True once the allocation chosen by the last FailAllocation has failed.
bool AllocationFailed();

// Installed in place of `system` for its life: forwards every call to it
// with allocation failures held off, as the real system's calls never throw.
class SystemCallsDoNotFail final : public sim::ForwardingPlatform {
 public:
  explicit SystemCallsDoNotFail(platform::Platform& system);
  ~SystemCallsDoNotFail() override;
  SystemCallsDoNotFail(const SystemCallsDoNotFail&) = delete;
  SystemCallsDoNotFail& operator=(const SystemCallsDoNotFail&) = delete;

 private:
  void OnRequest() override;
  void AfterRequest() override;

  platform::Platform& system_;
};

}  // namespace tlx::test

#endif  // TLXSCAN_TESTS_FRAME_FAILING_ALLOCATIONS_H
