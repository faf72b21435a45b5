// The platform of the long run: every request goes to the simulated machine,
// and each query's wait behind the library's lock is measured on the
// simulator's clock.
//
// The library calls the platform only while it holds its lock (the ASPI
// completion routine aside), so the first request a query sends comes just
// after the lock was taken: the simulated time from the export call to that
// request, or to the query's return when it sends none, is at least its wait
// behind the lock. Simulated time moves only with the requests that other
// threads' queries send meanwhile (a unit's command time, a pass-through that
// runs into its time-out, an ASPI wait), so it measures what a wait would
// cost on the real machine; the real clock measures only the simulator.
#ifndef TLXSCAN_BENCH_SOAK_PLATFORM_H
#define TLXSCAN_BENCH_SOAK_PLATFORM_H

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "sim_machine.h"

namespace tlx::bench {

class SoakPlatform final : public platform::Platform {
 public:
  explicit SoakPlatform(sim::SimMachine& machine) : machine_(machine) {}

  // Brackets one export call on the calling thread.
  void BeginQuery();
  void EndQuery();
  // The longest wait measured since the last call, in simulated milliseconds.
  std::int64_t TakeLongestWaitMs() { return longestWaitMs_.exchange(0); }
  // Broadcasts the calling thread has posted so far.
  static std::uint64_t PostedOnThisThread();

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
  // Ends the calling thread's wait at its first request.
  void Arrived();
  void Record(std::int64_t waitMs);

  sim::SimMachine& machine_;
  std::atomic<std::int64_t> longestWaitMs_{0};
};

}  // namespace tlx::bench

#endif  // TLXSCAN_BENCH_SOAK_PLATFORM_H
