// The process-wide critical section (InitializeCriticalSection family) that
// serialises every export. On Windows it is a CRITICAL_SECTION; elsewhere a
// mutex with the same enter and leave semantics.
#ifndef TLXSCAN_PLATFORM_CRITICAL_SECTION_H
#define TLXSCAN_PLATFORM_CRITICAL_SECTION_H

#include <memory>

namespace tlx::platform {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  void Leave();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tlx::platform

#endif  // TLXSCAN_PLATFORM_CRITICAL_SECTION_H
