/*
 * Backs the critical section with a recursive mutex, so the owning thread can enter again and must
 * leave as often.
 */
#include <mutex>

#include "platform/critical_section.h"

namespace tlx::platform {

struct CriticalSection::State {
  std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : state_(std::make_unique<State>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::Enter() {
  state_->mutex.lock();
}
void CriticalSection::Leave() {
  state_->mutex.unlock();
}

}  // namespace tlx::platform
