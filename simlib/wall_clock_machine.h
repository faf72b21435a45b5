// The platform of the simulator library: a simulated machine whose clock
// follows the wall clock, and whose window messages leave the process
// (broadcast_outlet.h). A client developer who waits N seconds sees the
// machine's timeline N seconds further on.
#ifndef TLXSCAN_SIMLIB_WALL_CLOCK_MACHINE_H
#define TLXSCAN_SIMLIB_WALL_CLOCK_MACHINE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/platform.h"
#include "sim_machine.h"

namespace tlx::simlib {

class WallClockMachine final : public platform::Platform {
 public:
  // `load` makes the machine on first use: the clock runs from now, while the
  // machine file is read at the first request (process attach runs before
  // every part of the library is initialised).
  explicit WallClockMachine(std::function<sim::Machine()> load);

  bool GetVersionExA(win::OsVersionInfoA* info) override;
  win::Handle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                          std::uint32_t disposition, std::uint32_t flags) override;
  bool DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* returned) override;
  bool CloseHandle(win::Handle handle) override;
  std::uint32_t GetLastError() override;
  std::uint32_t GetLogicalDrives() override;
  win::Module LoadLibraryA(const char* name) override;
  win::ProcAddress GetProcAddress(win::Module module, const char* name) override;
  win::Handle CreateSemaphoreA(std::int32_t initialCount, std::int32_t maximumCount) override;
  bool ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) override;
  std::uint32_t WaitForSingleObject(win::Handle handle, std::uint32_t milliseconds) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t GetTickCount() override;
  std::int32_t RegOpenKeyExA(win::HKey parent, const char* subKey, std::uint32_t access,
                             win::HKey* key) override;
  std::int32_t RegQueryValueExA(win::HKey key, const char* valueName, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) override;
  std::int32_t RegCloseKey(win::HKey key) override;
  std::uint32_t RegisterWindowMessageA(const char* name) override;
  bool PostMessageA(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override;
  std::int64_t Time() override;
  void RegisterExtensionModule(std::uintptr_t moduleInstance) override;

 private:
  // Moves the machine's clock to its start plus the real seconds since the
  // machine was made, applying the timed changes due by then. A clock that a
  // slow command already moved further is left where it is.
  void FollowWallClock();
  sim::SimMachine& Machine();

  std::function<sim::Machine()> load_;
  std::once_flag loaded_;
  std::unique_ptr<sim::SimMachine> machine_;
  std::chrono::steady_clock::time_point started_;
  std::int64_t startClock_ = 0;  // the machine's clock when it was made
};

}  // namespace tlx::simlib

#endif  // TLXSCAN_SIMLIB_WALL_CLOCK_MACHINE_H
