// Device names, CreateFileA, CloseHandle and the dispatch of DeviceIoControl
// to the driver behind a handle; the bookkeeping of handles and keys.
#include <cctype>
#include <cstdio>

#include "sim_machine.h"
#include "sim_state.h"

namespace tlx::sim {
namespace {

// Access rights that satisfy the FILE_READ_ACCESS / FILE_WRITE_ACCESS bits of
// a control code: the generic right, the specific data right, GENERIC_ALL and
// MAXIMUM_ALLOWED.
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kMaximumAllowed = 0x02000000u;
// One matching bit is enough, since the rights are tested with a bitwise AND against the access
// the handle was opened with.
constexpr std::uint32_t kReadRights = win::kGenericRead | 0x1 | kGenericAll | kMaximumAllowed;
constexpr std::uint32_t kWriteRights = win::kGenericWrite | 0x2 | kGenericAll | kMaximumAllowed;

// The parsed form of a device name. number counts only for Port and Drive, letter only for Volume;
// the others keep their defaults.
struct DeviceName {
  ObjectKind kind = ObjectKind::Port;
  int number = 0;
  char letter = 0;
};

// A decimal number without leading zeros, as the device names are written.
bool ParseNumber(std::string_view digits, int* number) {
  // Six digits at most keep the value at 999999 or below, so the int cannot overflow. "0" passes,
  // "007" and an empty string do not. The output is written only on success.
  if (digits.empty() || digits.size() > 6 || (digits.size() > 1 && digits[0] == '0')) return false;
  int value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // "120" builds up as 1, 12, 120.
    value = value * 10 + (c - '0');
  }
  *number = value;
  return true;
}

// "\\.\scsiN:", "\\.\physicaldriveN", "\\.\X:" and "\\.\VWIN32", in any case.
std::optional<DeviceName> ParseDeviceName(std::string_view name) {
  constexpr std::string_view kDevicePrefix = "\\\\.\\";
  if (!NoCaseHasPrefix(name, kDevicePrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kDevicePrefix.size());
  DeviceName device;
  if (NoCaseEqual(rest, "VWIN32")) {
    device.kind = ObjectKind::Vwin32;
    return device;
  }
  // The cast matters because isalpha is undefined for negative char values.
  if (rest.size() == 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    device.kind = ObjectKind::Volume;
    // Letters are folded to upper case, 'd' to 'D', because DeviceOpens looks the letter up as it
    // stands; the keys of machine.volumes must be capitals.
    device.letter = rest[0] >= 'a' ? static_cast<char>(rest[0] - 'a' + 'A') : rest[0];
    return device;
  }
  // Four characters of prefix and the final colon leave size - 5 digits: "scsi12:" has size 7, so
  // substr(4, 2) gives "12".
  if (NoCaseHasPrefix(rest, "scsi") && rest.size() > 5 && rest.back() == ':' &&
      ParseNumber(rest.substr(4, rest.size() - 5), &device.number)) {
    device.kind = ObjectKind::Port;
    return device;
  }
  // The prefix is 13 characters long; with nothing after it ParseNumber gets an empty string and
  // refuses.
  if (NoCaseHasPrefix(rest, "physicaldrive") && ParseNumber(rest.substr(13), &device.number)) {
    device.kind = ObjectKind::Drive;
    return device;
  }
  return std::nullopt;
}

// A device that is absent and one that is present but set not to open give the same false, so
// CreateFileA reports both as file not found.
bool DeviceOpens(const Machine& machine, const DeviceName& device) {
  switch (device.kind) {
    case ObjectKind::Port: {
      const auto port = machine.ports.find(device.number);
      return port != machine.ports.end() && port->second.opens;
    }
    case ObjectKind::Drive: {
      const auto drive = machine.drives.find(device.number);
      return drive != machine.drives.end() && drive->second.opens;
    }
    case ObjectKind::Volume: {
      const auto volume = machine.volumes.find(device.letter);
      return volume != machine.volumes.end() && volume->second.opens;
    }
    case ObjectKind::Vwin32:
      // VWIN32 is a device of Windows 95/98/Me only.
      return machine.platformId == win::kVerPlatformWin32Windows && machine.vwin32.opens;
    default:
      return false;
  }
}

std::string HandleText(std::uintptr_t value) {
  char text[32];
  // 32 bytes are ample: "0x", 16 digits for a 64-bit value and the terminator take 19.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

// Handles and keys draw on one counter that only moves forward, so a closed value is not handed
// out again and Use can tell a stale value from an unknown one.
std::uintptr_t SimMachine::State::NewHandle(Object object) {
  const std::uintptr_t value = nextHandle;
  nextHandle += 4;
  // A semaphore counts in both openHandles and openSemaphores, a key in openKeys alone. Close has
  // to mirror this exactly.
  ++(object.kind == ObjectKind::Key ? openKeys : openHandles);
  if (object.kind == ObjectKind::Semaphore) ++openSemaphores;
  object.open = true;
  objects.emplace(value, std::move(object));
  return value;
}

void SimMachine::State::Close(std::uintptr_t value, Object& object) {
  object.open = false;
  --(object.kind == ObjectKind::Key ? openKeys : openHandles);
  if (object.kind == ObjectKind::Semaphore) --openSemaphores;
  // While threads wait on the object it stays in the map, marked closed, so they keep a live
  // object while Use already refuses the value. Otherwise the reference passed in dangles after
  // this line.
  if (object.waiters == 0) objects.erase(value);
}

// Looks up an open object of the wanted family. On null the misuse has been reported, but failing
// the request with an error code is left to the caller.
Object* SimMachine::State::Use(std::uintptr_t value, const char* api, bool wantKey) {
  const char* family = wantKey ? "key" : "handle";
  const auto found = objects.find(value);
  if (found == objects.end() || !found->second.open) {
    // Every value from kFirstHandle on, in steps of 4, up to the next one
    // was handed out once.
    const bool handedOut =
        value >= kFirstHandle && value < nextHandle && (value - kFirstHandle) % 4 == 0;
    // With nextHandle at kFirstHandle + 12, kFirstHandle + 8 counts as closed but kFirstHandle + 6
    // as unknown.
    if (handedOut) {
      Misuse(std::string(api) + ": " + family + " " + HandleText(value) + " used after its close");
    } else {
      Misuse(std::string(api) + ": unknown " + family + " " + HandleText(value));
    }
    return nullptr;
  }
  // An open key passed as a handle, or the reverse, is refused as unknown.
  if ((found->second.kind == ObjectKind::Key) != wantKey) {
    Misuse(std::string(api) + ": unknown " + family + " " + HandleText(value));
    return nullptr;
  }
  return &found->second;
}

win::Handle SimMachine::CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                    std::uint32_t disposition, std::uint32_t flags) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("CreateFileA", {});
  if (state_->Traced()) request.target = name ? name : "";
  request.code = access;
  request.share = share;
  request.disposition = disposition;
  request.flags = flags;
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return win::kInvalidHandleValue;
  }
  if (name == nullptr) {
    state_->Fail(request, win::kErrorInvalidParameter);
    return win::kInvalidHandleValue;
  }
  const auto device = ParseDeviceName(name);
  if (!device || !DeviceOpens(state_->machine, *device)) {
    state_->Fail(request, win::kErrorFileNotFound);
    return win::kInvalidHandleValue;
  }
  // Windows NT takes only CREATE_NEW (1) to TRUNCATE_EXISTING (5); VWIN32 on
  // Windows 95/98/Me is opened with 0.
  if (device->kind != ObjectKind::Vwin32 && (disposition < 1 || disposition > 5)) {
    state_->Fail(request, win::kErrorInvalidParameter);
    return win::kInvalidHandleValue;
  }
  Object object;
  object.kind = device->kind;
  object.name = name;
  object.number = device->number;
  object.letter = device->letter;
  object.access = access;
  const win::Handle handle = state_->NewHandle(std::move(object));
  request.succeeded = true;
  state_->Record(request);
  return handle;
}

bool SimMachine::CloseHandle(win::Handle handle) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("CloseHandle", {});
  Object* object = state_->Use(handle, "CloseHandle", false);
  if (object == nullptr) {
    state_->Fail(request, win::kErrorInvalidHandle);
    return false;
  }
  if (state_->Traced()) {
    request.target = object->kind == ObjectKind::Semaphore ? "semaphore" : object->name;
  }
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    ++state_->failedHandleCloses;
    state_->Fail(request, fault->error);
    return false;
  }
  state_->Close(handle, *object);
  request.succeeded = true;
  state_->Record(request);
  return true;
}

bool SimMachine::DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                                 std::uint32_t inSize, void* out, std::uint32_t outSize,
                                 std::uint32_t* returned) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (returned) *returned = 0;
  Request request = state_->NewRequest("DeviceIoControl", {});
  request.code = code;
  request.inSize = inSize;
  request.outSize = outSize;
  Object* object = state_->Use(handle, "DeviceIoControl", false);
  if (object != nullptr && object->kind == ObjectKind::Semaphore) {
    state_->Misuse("DeviceIoControl: handle " + HandleText(handle) + " is a semaphore");
    object = nullptr;
  }
  if (object == nullptr) {
    state_->Fail(request, win::kErrorInvalidHandle);
    return false;
  }
  if (state_->Traced()) request.target = object->name;

  IoControl io;
  io.code = code;
  io.in = in ? static_cast<const std::uint8_t*>(in) : nullptr;
  io.inSize = in ? inSize : 0;
  io.out = out ? static_cast<std::uint8_t*>(out) : nullptr;
  io.outSize = out ? outSize : 0;
  const bool vwin32 = object->kind == ObjectKind::Vwin32;
  if (!vwin32) PeekPassThrough(io, request);

  if (const auto fault = state_->FindFault(request)) {
    if (!fault->truncate) {
      state_->Fail(request, fault->error);
      if (fault->errorLost) SetLastError(0);
      return false;
    }
    io.truncateTo = fault->truncateTo;
  }
  // Without an overlapped structure the byte count is required.
  if (returned == nullptr) {
    state_->Fail(request, win::kErrorInvalidParameter);
    return false;
  }
  // The I/O manager checks the access a control code requires against the
  // handle's before any driver sees the request.
  const std::uint32_t required = (code >> 14) & 3;
  if (!vwin32 && (((required & 1) && !(object->access & kReadRights)) ||
                  ((required & 2) && !(object->access & kWriteRights)))) {
    state_->Fail(request, error::kAccessDenied);
    return false;
  }
  const std::uint32_t error =
      vwin32 ? Vwin32Control(*state_, io) : PortDriverControl(*state_, *object, io);
  if (error != 0) {
    state_->Fail(request, error);
    return false;
  }
  *returned = io.returned;
  request.succeeded = true;
  state_->Record(request);
  return true;
}

}  // namespace tlx::sim
