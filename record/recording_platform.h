// A platform that passes every request to another one and writes each down
// with its reply (record/exchange.h). Installed between the library and the
// Win32 backend (or a simulated machine), it sees everything the library asks
// of the system; nothing is changed on the way, and the library's own
// behaviour is the same with it as without it.
//
// ASPI for Win32 is reached through entry points that GetProcAddress hands
// out: the recorder hands out its own, which record each request block and
// call the manager's. One recorder at a time may be reached through them.
#ifndef TLXSCAN_RECORD_RECORDING_PLATFORM_H
#define TLXSCAN_RECORD_RECORDING_PLATFORM_H

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange.h"
#include "platform/critical_section.h"
#include "platform/platform.h"

namespace tlx::record {

class RecordingPlatform final : public platform::Platform {
 public:
  explicit RecordingPlatform(platform::Platform& inner);
  ~RecordingPlatform() override;
  RecordingPlatform(const RecordingPlatform&) = delete;
  RecordingPlatform& operator=(const RecordingPlatform&) = delete;

  // Every request so far, in the order they were made.
  std::vector<Exchange> Exchanges() const;
  // What time() returned first; none before the library asked.
  std::optional<std::int64_t> FirstClock() const;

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
  std::uint32_t GetTickCount() override;
  void RegisterExtensionModule(std::uintptr_t moduleInstance) override;

  // The manager's entry points, through the recorder (aspi_recording.cpp).
  std::uint32_t AspiSupportInfo();
  std::uint32_t AspiSendCommand(void* srb);

 private:
  using Clock = std::chrono::steady_clock;

  // The recorder's own lock for a scope (the ASPI manager's thread records
  // the completion routine's requests).
  class Lock {
   public:
    explicit Lock(platform::CriticalSection& section) : section_(section) { section_.Enter(); }
    ~Lock() { section_.Leave(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    platform::CriticalSection& section_;
  };

  // A request under way: its number and start.
  struct Started {
    Exchange exchange;
    Clock::time_point start;
  };
  // An ASPI execute request whose final status has not been seen yet.
  struct PendingSrb {
    void* srb = nullptr;
    std::size_t index = 0;  // into exchanges_
  };

  Started Start(const char* api, std::string target);
  void Finish(Started started);
  std::string HandleName(win::Handle handle) const;
  // Takes the results of pending requests that have completed; with `forget`
  // drops the others too, as their blocks may no longer exist.
  void CollectCompletions(bool forget);

  platform::Platform& inner_;
  mutable platform::CriticalSection mutex_;
  std::vector<Exchange> exchanges_;
  std::uint64_t nextSequence_ = 1;
  std::map<win::Handle, std::string> handles_;
  std::map<win::HKey, std::string> keys_;
  std::vector<PendingSrb> pending_;
  std::optional<std::int64_t> firstClock_;
  std::int64_t clock_ = 0;
  win::GetAspi32SupportInfoFn supportInfo_ = nullptr;
  win::SendAspi32CommandFn sendCommand_ = nullptr;
};

// Fills `command` from a completed execute SRB (its own bytes, then its data
// buffer and sense area).
void ReadExecuteResults(const void* srb, ScsiCommand& command);

// The entry points the recorder hands out for the manager's, and the one
// recorder they reach (null: none).
win::ProcAddress RecordingSupportInfoEntry();
win::ProcAddress RecordingSendCommandEntry();
void SetAspiRecorder(RecordingPlatform* recorder);
// Clears the one recorder when it is `recorder`.
void ForgetAspiRecorder(RecordingPlatform* recorder);

}  // namespace tlx::record

#endif  // TLXSCAN_RECORD_RECORDING_PLATFORM_H
