// Windows: the library is tlxscan.dll on the real machine. While watching, a
// hidden top-level window receives what is broadcast to all top-level
// windows: the library's registered message and the system's device changes.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "exit_status.h"
#include "platform/platform.h"
#include "recording_platform.h"
#include "session.h"

namespace tlx::tool {
namespace {

constexpr const char* kWindowClass = "TlxScanWatchWindow";
constexpr UINT kDeviceChange = 0x0219;  // WM_DEVICECHANGE
constexpr const char* kFirstPort = "\\\\.\\scsi0:";

// The device name in any case, as Windows compares it.
bool IsFirstPort(const std::string& name) {
  const std::string first = kFirstPort;
  if (name.size() != first.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // kFirstPort is in lower case already, so only the name is folded, by adding 32 to 'A' to 'Z'.
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
    if (c != first[i]) return false;
  }
  return true;
}

class WindowsSession final : public Session {
 public:
  explicit WindowsSession(std::unique_ptr<LibraryClient> library) : library_(std::move(library)) {}

  // The linked library with every request recorded into `recording`.
  explicit WindowsSession(record::Recording* recording)
      : recorder_(std::make_unique<record::RecordingPlatform>(platform::Current())),
        recording_(recording) {
    // Must come before the library is opened, so that its requests pass through the recorder from
    // the start.
    platform::Install(recorder_.get());
    library_ = OpenLinkedLibrary();
  }

  // The order matters. The window goes first, while the object its procedure uses is still whole.
  // The library closes with the recorder still installed, so requests it makes then are recorded
  // too. Only afterwards is the recorder taken out and its exchanges copied to *recording_, which
  // must therefore outlive the session.
  ~WindowsSession() override {
    if (window_) DestroyWindow(window_);
    library_.reset();
    if (recorder_) {
      platform::Install(nullptr);
      *recording_ = {recorder_->Exchanges(), recorder_->FirstClock()};
    }
  }

  LibraryClient& Library() override { return *library_; }
  MachineInfo Machine() const override { return {"windows", std::nullopt}; }

  std::vector<Broadcast> TakeBroadcasts() override {
    // Posted messages sit in the thread's queue until pumped; without this, recent ones would be
    // left for the next call.
    Pump();
    return std::exchange(received_, {});
  }

  void BeginWatch() override {
    // Registering the same string yields the same number in every program of the session, which is
    // how the window recognises the library's message.
    deviceInfoMessage_ = RegisterWindowMessageA(TLXSCAN_DEVICE_INFO_MESSAGE);
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &WindowsSession::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    // Top-level and never shown: broadcasts reach it, the user never sees it.
    window_ = CreateWindowExA(0, kWindowClass, "tlxscan watch", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                              nullptr, instance, nullptr);
    // Messages sent during creation find no pointer yet and go to DefWindowProcA. If creation
    // failed, window_ stays null: Pump then does nothing and Wait merely sleeps.
    if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  void FollowRealTime(std::int64_t) override {}

  bool FirstPortRefused() override {
    if (recorder_ || recording_) {
      // The recording shows how the library's own open of the port went, so no second request is
      // made. The first matching open decides; without one the answer is false.
      const std::vector<record::Exchange> exchanges =
          recorder_ ? recorder_->Exchanges() : recording_->exchanges;
      for (const record::Exchange& e : exchanges) {
        if (e.api == "CreateFileA" && IsFirstPort(e.target)) {
          return !e.succeeded && e.error == ERROR_ACCESS_DENIED;
        }
      }
      return false;
    }
    // The library's own requests are out of sight: the same open again.
    HANDLE port =
        CreateFileA(kFirstPort, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
      CloseHandle(port);
      return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
  }

  void Wait(std::int64_t ms, const Environment& environment) override {
    if (!window_) {
      environment.sleepMs(ms);
      return;
    }
    // GetTickCount wraps after 49.7 days; the unsigned difference from the
    // start stays right across the wrap, so waits are bounded by that span.
    const DWORD wait = static_cast<DWORD>(std::clamp<std::int64_t>(ms, 0, INFINITE - 1));
    const DWORD start = GetTickCount();
    for (;;) {
      Pump();
      // With start at 0xFFFFFFF0 and the count now at 0x10, this gives 0x20, or 32 ms.
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= wait || environment.interrupted()) return;
      // Messages already seen by a peek but left in the queue would not end this wait, hence the
      // Pump before it. The test above keeps wait - elapsed from going below zero.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, wait - elapsed, QS_ALLINPUT);
    }
  }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WindowsSession*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && (message == self->deviceInfoMessage_ || message == kDeviceChange)) {
      // lParam is kept as a plain number: for a device change it can point to data that is valid
      // only during this call.
      self->received_.push_back({reinterpret_cast<std::uintptr_t>(window), message,
                                 static_cast<std::uintptr_t>(wParam),
                                 static_cast<std::intptr_t>(lParam),
                                 message == kDeviceChange ? "WM_DEVICECHANGE" : "device info"});
      // TRUE grants the request when the system asks whether a device may be removed.
      return message == kDeviceChange ? TRUE : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  void Pump() {
    if (!window_) return;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  std::unique_ptr<record::RecordingPlatform> recorder_;
  record::Recording* recording_ = nullptr;
  std::unique_ptr<LibraryClient> library_;
  HWND window_ = nullptr;
  UINT deviceInfoMessage_ = 0;
  std::vector<Broadcast> received_;
};

}  // namespace

std::unique_ptr<Session> OpenSession(const SessionOptions& options, SessionError* error) {
  // Recording needs the linked library, because the recorder is installed in this program's own
  // platform layer. This path leaves *error untouched.
  if (options.recording) return std::make_unique<WindowsSession>(options.recording);
  std::string problem;
  std::unique_ptr<LibraryClient> library = OpenLibrary(&problem);
  if (!library) {
    error->exitStatus = kExitUnavailable;
    error->message = problem;
    return nullptr;
  }
  return std::make_unique<WindowsSession>(std::move(library));
}

}  // namespace tlx::tool
