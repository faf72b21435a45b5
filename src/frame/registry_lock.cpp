/*
 * Keeps the process-wide lock in one pointer, filled at the first attach and emptied at the last
 * detach; a RegistryLock enters it only when it exists.
 */
#include "frame/registry_lock.h"

#include <memory>
#include <new>

#include "platform/critical_section.h"

namespace tlx {
namespace {

std::unique_ptr<platform::CriticalSection> registryLock;

}  // namespace

void CreateRegistryLock() {
  try {
    registryLock = std::make_unique<platform::CriticalSection>();
  } catch (const std::bad_alloc&) {
    registryLock.reset();  // the queries then refuse to run
  }
}

void DeleteRegistryLock() {
  registryLock.reset();
}

RegistryLock::RegistryLock() {
  if (registryLock) {
    registryLock->Enter();
    held_ = true;
  }
}

RegistryLock::~RegistryLock() {
  // A guard that found no lock never entered one, so it must not leave one.
  if (held_) registryLock->Leave();
}

}  // namespace tlx
