#include "recorded_replies.h"

#include <cstring>

namespace tlx::record {
namespace {

// Device names compare as Windows compares them: ASCII letters in any case.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The same request: a pass-through by its CDB (its input holds a buffer
// address for the direct form), any other by its input bytes.
bool SameRequest(const Exchange& e, std::uint32_t code, const void* in, std::uint32_t inSize,
                 const Exchange& asked) {
  if (e.code != code || e.inSize != inSize) return false;
  if (e.scsi && asked.scsi) return e.scsi->cdb == asked.scsi->cdb;
  if (e.scsi || asked.scsi) return false;
  return inSize == 0 || (in && e.in.size() == inSize && std::memcmp(e.in.data(), in, inSize) == 0);
}

}  // namespace

RecordedReplies::RecordedReplies(const std::vector<Exchange>& exchanges) : exchanges_(exchanges) {}

bool RecordedReplies::GetVersionExA(win::OsVersionInfoA*) {
  return false;
}

win::Handle RecordedReplies::CreateFileA(const char* name, std::uint32_t, std::uint32_t,
                                         std::uint32_t, std::uint32_t) {
  const std::string device = name ? name : "";
  for (const Exchange& e : exchanges_) {
    if (e.api != "CreateFileA" || !SameName(e.target, device)) continue;
    if (!e.succeeded) break;
    const win::Handle handle = nextHandle_++;
    handles_[handle] = device;
    return handle;
  }
  lastError_ = static_cast<std::uint32_t>(win::kErrorFileNotFound);
  for (const Exchange& e : exchanges_) {
    if (e.api == "CreateFileA" && SameName(e.target, device)) {
      lastError_ = e.error;
      break;
    }
  }
  return win::kInvalidHandleValue;
}

bool RecordedReplies::DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                                      std::uint32_t inSize, void* out, std::uint32_t outSize,
                                      std::uint32_t* returned) {
  if (returned) *returned = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end()) {
    lastError_ = static_cast<std::uint32_t>(win::kErrorInvalidHandle);
    return false;
  }
  // The request as the recorder would have decoded it.
  Exchange asked;
  if ((code == win::kIoctlScsiPassThrough || code == win::kIoctlScsiPassThroughDirect) && in &&
      inSize >= sizeof(win::ScsiPassThrough)) {
    win::ScsiPassThrough header;
    std::memcpy(&header, in, sizeof header);
    asked.scsi.emplace();
    const std::size_t length = header.CdbLength < 16 ? header.CdbLength : 16;
    asked.scsi->cdb.assign(header.Cdb, header.Cdb + length);
  }
  for (const Exchange& e : exchanges_) {
    if (e.api != "DeviceIoControl" || !SameName(e.target, open->second) ||
        !SameRequest(e, code, in, inSize, asked)) {
      continue;
    }
    const std::size_t count = e.out.size() < outSize ? e.out.size() : outSize;
    if (out && count > 0) std::memcpy(out, e.out.data(), count);
    if (returned) *returned = e.returned < outSize ? e.returned : outSize;
    if (!e.succeeded) lastError_ = e.error;
    return e.succeeded;
  }
  lastError_ = static_cast<std::uint32_t>(win::kErrorInvalidFunction);
  return false;
}

bool RecordedReplies::CloseHandle(win::Handle handle) {
  return handles_.erase(handle) != 0;
}

std::uint32_t RecordedReplies::GetLastError() {
  return lastError_;
}

std::uint32_t RecordedReplies::GetLogicalDrives() {
  return 0;
}

win::Module RecordedReplies::LoadLibraryA(const char*) {
  return 0;
}

win::ProcAddress RecordedReplies::GetProcAddress(win::Module, const char*) {
  return nullptr;
}

win::Handle RecordedReplies::CreateSemaphoreA(std::int32_t, std::int32_t) {
  return 0;
}

bool RecordedReplies::ReleaseSemaphore(win::Handle, std::int32_t) {
  return false;
}

std::uint32_t RecordedReplies::WaitForSingleObject(win::Handle, std::uint32_t) {
  return win::kWaitTimeout;
}

void RecordedReplies::Sleep(std::uint32_t) {}

std::int32_t RecordedReplies::RegOpenKeyExA(win::HKey, const char*, std::uint32_t, win::HKey*) {
  return win::kErrorFileNotFound;
}

std::int32_t RecordedReplies::RegQueryValueExA(win::HKey, const char*, std::uint32_t*,
                                               std::uint8_t*, std::uint32_t*) {
  return win::kErrorFileNotFound;
}

std::int32_t RecordedReplies::RegCloseKey(win::HKey) {
  return win::kErrorInvalidHandle;
}

std::uint32_t RecordedReplies::RegisterWindowMessageA(const char*) {
  return 0;
}

bool RecordedReplies::PostMessageA(std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return false;
}

std::int64_t RecordedReplies::Time() {
  return 0;
}

std::uint32_t RecordedReplies::GetTickCount() {
  return 0;
}

void RecordedReplies::RegisterExtensionModule(std::uintptr_t) {}

ScopedPlatform::ScopedPlatform(platform::Platform& platform) : previous_(platform::Current()) {
  platform::Install(&platform);
}

ScopedPlatform::~ScopedPlatform() {
  platform::Install(&previous_);
}

}  // namespace tlx::record
