// The one process-wide lock that serialises every query, the lazy build of the
// controller registry and CleanUpScsi. It exists from the first process attach
// to the last process detach.
#ifndef TLXSCAN_FRAME_REGISTRY_LOCK_H
#define TLXSCAN_FRAME_REGISTRY_LOCK_H

namespace tlx {

// First attach and last detach.
void CreateRegistryLock();
void DeleteRegistryLock();

// Holds the registry lock for a scope. Outside attach and detach (the library
// is not loaded) there is no lock, and nothing is held.
class RegistryLock {
 public:
  RegistryLock();
  ~RegistryLock();
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  bool IsHeld() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace tlx

#endif  // TLXSCAN_FRAME_REGISTRY_LOCK_H
