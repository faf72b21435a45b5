/*
 * Backs the critical section with a CRITICAL_SECTION, which its owning thread may enter again;
 * each Enter needs its own Leave.
 */
#include <windows.h>

#include "platform/critical_section.h"

namespace tlx::platform {

struct CriticalSection::State {
  CRITICAL_SECTION section;
};

CriticalSection::CriticalSection() : state_(std::make_unique<State>()) {
  InitializeCriticalSection(&state_->section);
}
CriticalSection::~CriticalSection() {
  // No thread may still own the section here.
  DeleteCriticalSection(&state_->section);
}
void CriticalSection::Enter() {
  EnterCriticalSection(&state_->section);
}
void CriticalSection::Leave() {
  LeaveCriticalSection(&state_->section);
}

}  // namespace tlx::platform
