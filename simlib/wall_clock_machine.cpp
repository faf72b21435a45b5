/*
 * Answers platform calls from one simulated machine that is built lazily, by the first call that
 * needs it. Calls whose answer can depend on the machine's timeline, such as opening a device,
 * sending it a control code, opening a registry key or reading the time, first bring the clock up
 * to real time and are then forwarded. Closing handles, semaphores, waits and module lookups are
 * forwarded with the clock left as it is. Window messages go through the outlet functions, which
 * take the machine as an argument.
 */
#include "wall_clock_machine.h"

#include <utility>

#include "broadcast_outlet.h"

namespace tlx::simlib {
namespace {

// The log would grow with every query of a client that runs for hours.
sim::SimOptions Options() {
  sim::SimOptions options;
  options.quiet = true;
  return options;
}

}  // namespace

// The steady clock is never set back or forward, so a change of the system time does not disturb
// the machine's timeline.
WallClockMachine::WallClockMachine(std::function<sim::Machine()> load)
    : load_(std::move(load)), started_(std::chrono::steady_clock::now()) {}

// A `load_` that throws leaves the flag unset, so the next call tries again. Once this returns,
// the calling thread sees both `machine_` and `startClock_` filled in, which matters because the
// ASPI manager's thread comes through here too.
sim::SimMachine& WallClockMachine::Machine() {
  std::call_once(loaded_, [this] {
    machine_ = std::make_unique<sim::SimMachine>(load_(), Options());
    startClock_ = machine_->Clock();
  });
  return *machine_;
}

void WallClockMachine::FollowWallClock() {
  // Must come before the sum below: making the machine fills in `startClock_`, which is 0 until
  // then.
  sim::SimMachine& machine = Machine();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_);
  // Whole seconds since construction are added and fractions dropped: with a start clock of 1000
  // and 7.9 seconds elapsed, `now` is 1007. A machine already at 1012 stays there until `now`
  // passes that.
  const std::int64_t now = startClock_ + elapsed.count();
  if (now > machine.Clock()) machine.SetClock(now);
}

bool WallClockMachine::GetVersionExA(win::OsVersionInfoA* info) {
  FollowWallClock();
  return Machine().GetVersionExA(info);
}

win::Handle WallClockMachine::CreateFileA(const char* name, std::uint32_t access,
                                          std::uint32_t share, std::uint32_t disposition,
                                          std::uint32_t flags) {
  FollowWallClock();
  return Machine().CreateFileA(name, access, share, disposition, flags);
}

bool WallClockMachine::DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                                       std::uint32_t inSize, void* out, std::uint32_t outSize,
                                       std::uint32_t* returned) {
  FollowWallClock();
  return Machine().DeviceIoControl(handle, code, in, inSize, out, outSize, returned);
}

bool WallClockMachine::CloseHandle(win::Handle handle) {
  return Machine().CloseHandle(handle);
}

// Does not follow the wall clock, so this call applies no timed change between the call that
// failed and the reading of its error.
std::uint32_t WallClockMachine::GetLastError() {
  return Machine().GetLastError();
}

std::uint32_t WallClockMachine::GetLogicalDrives() {
  FollowWallClock();
  return Machine().GetLogicalDrives();
}

win::Module WallClockMachine::LoadLibraryA(const char* name) {
  return Machine().LoadLibraryA(name);
}

win::ProcAddress WallClockMachine::GetProcAddress(win::Module module, const char* name) {
  return Machine().GetProcAddress(module, name);
}

win::Handle WallClockMachine::CreateSemaphoreA(std::int32_t initialCount,
                                               std::int32_t maximumCount) {
  return Machine().CreateSemaphoreA(initialCount, maximumCount);
}

// Called by the ASPI completion routine on the manager's thread as well.
bool WallClockMachine::ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) {
  return Machine().ReleaseSemaphore(semaphore, releaseCount);
}

std::uint32_t WallClockMachine::WaitForSingleObject(win::Handle handle,
                                                    std::uint32_t milliseconds) {
  return Machine().WaitForSingleObject(handle, milliseconds);
}

void WallClockMachine::Sleep(std::uint32_t milliseconds) {
  Machine().Sleep(milliseconds);
}

// The simulated milliseconds: waits stay as quick as the machine makes them.
std::uint32_t WallClockMachine::GetTickCount() {
  return Machine().GetTickCount();
}

std::int32_t WallClockMachine::RegOpenKeyExA(win::HKey parent, const char* subKey,
                                             std::uint32_t access, win::HKey* key) {
  FollowWallClock();
  return Machine().RegOpenKeyExA(parent, subKey, access, key);
}

// Reading a value does not move the clock; opening the key already did.
std::int32_t WallClockMachine::RegQueryValueExA(win::HKey key, const char* valueName,
                                                std::uint32_t* type, std::uint8_t* data,
                                                std::uint32_t* size) {
  return Machine().RegQueryValueExA(key, valueName, type, data, size);
}

std::int32_t WallClockMachine::RegCloseKey(win::HKey key) {
  return Machine().RegCloseKey(key);
}

std::uint32_t WallClockMachine::RegisterWindowMessageA(const char* name) {
  return RegisterMessageOutside(Machine(), name);
}

bool WallClockMachine::PostMessageA(std::uintptr_t window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam) {
  return PostMessageOutside(Machine(), window, message, wParam, lParam);
}

std::int64_t WallClockMachine::Time() {
  FollowWallClock();
  return Machine().Time();
}

// At process attach: nothing reads the registration, and the machine is not
// made yet.
void WallClockMachine::RegisterExtensionModule(std::uintptr_t) {}

}  // namespace tlx::simlib
