#include "recording_platform.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "aspi/srb_status.h"
#include "platform/byte_reader.h"

namespace tlx::record {
namespace {

// A null pointer or zero size gives an empty copy, so wrappers can pass optional buffers without
// checking them first.
Bytes Copy(const void* data, std::size_t size) {
  if (!data || size == 0) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return Bytes(bytes, bytes + size);
}

// The header fields both pass-through forms keep at the same offsets.
template <typename Spt>
ScsiCommand DecodePassThroughRequest(const ByteReader& in) {
  ScsiCommand command;
  const std::uint8_t cdbLength = in.U8(offsetof(Spt, CdbLength)).value_or(0);
  // The length byte comes from the request and is capped at 16, the most this decoder takes: 10
  // gives 10 bytes, 20 gives 16.
  const ByteReader cdb = in.Sub(offsetof(Spt, Cdb), cdbLength < 16 ? cdbLength : 16);
  command.cdb = Copy(cdb.data(), cdb.size());
  command.dataIn = in.U8(offsetof(Spt, DataIn)).value_or(0) == win::kScsiIoctlDataIn;
  command.transferLength = in.U32Le(offsetof(Spt, DataTransferLength)).value_or(0);
  command.named.pathId = in.U8(offsetof(Spt, PathId)).value_or(0);
  command.named.targetId = in.U8(offsetof(Spt, TargetId)).value_or(0);
  command.named.lun = in.U8(offsetof(Spt, Lun)).value_or(0);
  // Until a reply says otherwise, the answering unit is taken to be the one addressed.
  command.answered = command.named;
  return command;
}

// The reply's header, sense area and, for the buffered form, the data, all
// inside the bytes the output buffer holds.
template <typename Spt>
void DecodePassThroughReply(const ByteReader& out, ScsiCommand& command) {
  // A buffer too short for the whole header leaves the command not completed. This check is also
  // what allows the reads below to be dereferenced without testing them.
  if (!out.Has(0, sizeof(Spt))) return;
  command.completed = true;
  command.scsiStatus = *out.U8(offsetof(Spt, ScsiStatus));
  command.answered.pathId = *out.U8(offsetof(Spt, PathId));
  command.answered.targetId = *out.U8(offsetof(Spt, TargetId));
  command.answered.lun = *out.U8(offsetof(Spt, Lun));
  const std::uint8_t senseLength = *out.U8(offsetof(Spt, SenseInfoLength));
  // The sense offset counts from the start of the output buffer, not from the end of the header.
  const std::uint32_t senseOffset = *out.U32Le(offsetof(Spt, SenseInfoOffset));
  const ByteReader sense = out.Sub(senseOffset, senseLength);
  command.sense = Copy(sense.data(), sense.size());
}

}  // namespace

RecordingPlatform::RecordingPlatform(platform::Platform& inner) : inner_(inner) {}

// Takes the recorder out of the global pointer, so that ASPI entry points still held by a caller
// no longer reach a destroyed object.
RecordingPlatform::~RecordingPlatform() {
  ForgetAspiRecorder(this);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording. Commands still pending at that moment appear as not completed.
std::vector<Exchange> RecordingPlatform::Exchanges() const {
  Lock lock(mutex_);
  return exchanges_;
}

std::optional<std::int64_t> RecordingPlatform::FirstClock() const {
  Lock lock(mutex_);
  return firstClock_;
}

// The number is taken before the inner call, so the order is that of making requests, not of their
// return. The clock is the last value Time returned, so recording causes no extra time request.
RecordingPlatform::Started RecordingPlatform::Start(const char* api, std::string target) {
  Started started;
  {
    Lock lock(mutex_);
    started.exchange.sequence = nextSequence_++;
    started.exchange.clock = clock_;
  }
  started.exchange.api = api;
  started.exchange.target = std::move(target);
  // Read last, so that waiting for the lock and storing the names do not count towards the
  // duration.
  started.start = Clock::now();
  return started;
}

// Takes over the exchange and files it by sequence number. The duration is computed before the
// lock is taken, so contention among recording threads is not measured.
void RecordingPlatform::Finish(Started started) {
  started.exchange.microseconds = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started.start).count());
  Lock lock(mutex_);
  // A request that ended after later ones (a wait) keeps its place.
  auto at = exchanges_.end();
  while (at != exchanges_.begin() && std::prev(at)->sequence > started.exchange.sequence) --at;
  // With 1, 2 and 4 already filed, request 3 goes in at index 2 and request 4 moves to index 3. A
  // pending block that pointed at index 2 must then point at 3, or its results would land in the
  // wrong exchange.
  const std::size_t index = static_cast<std::size_t>(at - exchanges_.begin());
  exchanges_.insert(at, std::move(started.exchange));
  for (PendingSrb& pending : pending_) {
    if (pending.index >= index) ++pending.index;
  }
}

// Gives an empty string for a handle that CreateFileA did not record, which callers take to mean a
// semaphore. It locks mutex_ itself, so the wrappers call it without holding the lock.
std::string RecordingPlatform::HandleName(win::Handle handle) const {
  Lock lock(mutex_);
  const auto found = handles_.find(handle);
  return found == handles_.end() ? std::string() : found->second;
}

bool RecordingPlatform::GetVersionExA(win::OsVersionInfoA* info) {
  Started call = Start("GetVersionExA", {});
  const bool ok = inner_.GetVersionExA(info);
  call.exchange.succeeded = ok;
  if (ok && info) call.exchange.out = Copy(info, sizeof *info);
  Finish(std::move(call));
  return ok;
}

win::Handle RecordingPlatform::CreateFileA(const char* name, std::uint32_t access,
                                           std::uint32_t share, std::uint32_t disposition,
                                           std::uint32_t flags) {
  Started call = Start("CreateFileA", name ? name : "");
  call.exchange.code = access;
  const win::Handle handle = inner_.CreateFileA(name, access, share, disposition, flags);
  call.exchange.succeeded = handle != win::kInvalidHandleValue;
  if (call.exchange.succeeded) {
    Lock lock(mutex_);
    // Remembered so that later control, wait and close requests on this handle can be recorded
    // under the device's name.
    handles_[handle] = call.exchange.target;
  } else {
    call.exchange.error = inner_.GetLastError();
  }
  Finish(std::move(call));
  return handle;
}

bool RecordingPlatform::DeviceIoControl(win::Handle handle, std::uint32_t code, const void* in,
                                        std::uint32_t inSize, void* out, std::uint32_t outSize,
                                        std::uint32_t* returned) {
  Started call = Start("DeviceIoControl", HandleName(handle));
  Exchange& exchange = call.exchange;
  exchange.code = code;
  exchange.inSize = inSize;
  exchange.outSize = outSize;
  exchange.in = Copy(in, inSize);  // the output may overwrite it
  const ByteReader request(exchange.in.data(), exchange.in.size());
  void* directData = nullptr;
  if (code == win::kIoctlScsiPassThrough) {
    exchange.scsi = DecodePassThroughRequest<win::ScsiPassThrough>(request);
  } else if (code == win::kIoctlScsiPassThroughDirect) {
    exchange.scsi = DecodePassThroughRequest<win::ScsiPassThroughDirect>(request);
    // The direct form carries a pointer to the data instead of the data itself. It is saved from
    // the copied input before the call, and only if the whole structure was passed.
    if (exchange.in.size() >= sizeof(win::ScsiPassThroughDirect)) {
      std::memcpy(&directData,
                  exchange.in.data() + offsetof(win::ScsiPassThroughDirect, DataBuffer),
                  sizeof directData);
    }
  }

  const bool ok = inner_.DeviceIoControl(handle, code, in, inSize, out, outSize, returned);
  exchange.succeeded = ok;
  if (!ok) exchange.error = inner_.GetLastError();
  exchange.returned = returned ? *returned : 0;
  // The returned count is limited to the buffer's size, so a larger count cannot make the copy
  // read past it: 600 returned for a 512-byte buffer copies 512.
  exchange.out = Copy(out, exchange.returned < outSize ? exchange.returned : outSize);

  if (ok && exchange.scsi && out) {
    // The reader spans the whole output buffer rather than the returned count, so header, sense
    // and data are found wherever their offsets place them inside it.
    const ByteReader reply(static_cast<const std::uint8_t*>(out), outSize);
    ScsiCommand& command = *exchange.scsi;
    if (code == win::kIoctlScsiPassThrough) {
      DecodePassThroughReply<win::ScsiPassThrough>(reply, command);
      const std::uint32_t moved =
          reply.U32Le(offsetof(win::ScsiPassThrough, DataTransferLength)).value_or(0);
      std::uint64_t offset = 0;
      if (reply.Has(offsetof(win::ScsiPassThrough, DataBufferOffset), sizeof(std::uintptr_t))) {
        std::uintptr_t value = 0;
        // The offset field is as wide as a pointer, so it is copied out by bytes at that width
        // instead of through a fixed 32-bit read.
        std::memcpy(&value, reply.data() + offsetof(win::ScsiPassThrough, DataBufferOffset),
                    sizeof value);
        offset = value;
      }
      // An offset at or past the end of the buffer leaves the data empty.
      if (offset < outSize) {
        const ByteReader data = reply.Sub(static_cast<std::size_t>(offset), moved);
        command.data = Copy(data.data(), data.size());
      }
    } else {
      DecodePassThroughReply<win::ScsiPassThroughDirect>(reply, command);
      const std::uint32_t moved =
          reply.U32Le(offsetof(win::ScsiPassThroughDirect, DataTransferLength)).value_or(0);
      // The driver moved at most what was asked into the caller's buffer.
      const std::uint32_t length = moved < command.transferLength ? moved : command.transferLength;
      // If 36 bytes were asked for and the reply says 255, 36 are copied; if it says 20, 20 are.
      command.data = Copy(directData, length);
    }
  }
  if (ok && code == win::kVwin32DiocDosIoctl && exchange.out.size() >= sizeof(win::DiocRegisters)) {
    // Get Drive Map Info writes its DRIVE_MAP_INFO where EDX points.
    win::DiocRegisters registers;
    std::memcpy(&registers, exchange.out.data(), sizeof registers);
    if (registers.reg_EDX != 0) {
      // This is not a SCSI command; the structure is created only to hold the map bytes, and its
      // other fields keep their defaults.
      exchange.scsi.emplace();
      exchange.scsi->data =
          Copy(reinterpret_cast<const void*>(registers.reg_EDX), sizeof(win::DriveMapInfo));
    }
  }
  Finish(std::move(call));
  return ok;
}

bool RecordingPlatform::CloseHandle(win::Handle handle) {
  // Reads what has finished and drops every block still pending, so none of them is looked at
  // again after the handle is closed.
  CollectCompletions(true);
  // Looked up before the close, because a successful close erases the name. A failed close keeps
  // it, as the handle may still be in use.
  std::string name = HandleName(handle);
  const bool semaphore = name.empty();
  Started call = Start("CloseHandle", semaphore ? "semaphore" : name);
  const bool ok = inner_.CloseHandle(handle);
  call.exchange.succeeded = ok;
  if (!ok) call.exchange.error = inner_.GetLastError();
  if (ok) {
    Lock lock(mutex_);
    handles_.erase(handle);
  }
  Finish(std::move(call));
  return ok;
}

// Passed through without an exchange of its own; wrappers that record an error code have already
// stored it with the failed request.
std::uint32_t RecordingPlatform::GetLastError() {
  return inner_.GetLastError();
}

std::uint32_t RecordingPlatform::GetLogicalDrives() {
  Started call = Start("GetLogicalDrives", {});
  const std::uint32_t mask = inner_.GetLogicalDrives();
  call.exchange.code = mask;
  call.exchange.result = mask;
  // Counted as a success even when the mask is 0, since no error is asked for here.
  call.exchange.succeeded = true;
  Finish(std::move(call));
  return mask;
}

win::Module RecordingPlatform::LoadLibraryA(const char* name) {
  Started call = Start("LoadLibraryA", name ? name : "");
  const win::Module module = inner_.LoadLibraryA(name);
  call.exchange.succeeded = module != 0;
  if (!module) call.exchange.error = inner_.GetLastError();
  Finish(std::move(call));
  return module;
}

win::ProcAddress RecordingPlatform::GetProcAddress(win::Module module, const char* name) {
  Started call = Start("GetProcAddress", name ? name : "");
  const win::ProcAddress address = inner_.GetProcAddress(module, name);
  call.exchange.succeeded = address != nullptr;
  Finish(std::move(call));
  // A missing entry point stays null for the caller, so a recorder never makes ASPI look present
  // where it is not.
  if (!address || !name) return address;
  if (std::strcmp(name, "GetASPI32SupportInfo") == 0) {
    // The manager's address is stored before the recorder is made active and the replacement
    // handed out, so a call through the replacement finds it.
    supportInfo_ = reinterpret_cast<win::GetAspi32SupportInfoFn>(address);
    SetAspiRecorder(this);
    return RecordingSupportInfoEntry();
  }
  if (std::strcmp(name, "SendASPI32Command") == 0) {
    sendCommand_ = reinterpret_cast<win::SendAspi32CommandFn>(address);
    SetAspiRecorder(this);
    return RecordingSendCommandEntry();
  }
  return address;
}

win::Handle RecordingPlatform::CreateSemaphoreA(std::int32_t initialCount,
                                                std::int32_t maximumCount) {
  Started call = Start("CreateSemaphoreA", "semaphore");
  const win::Handle semaphore = inner_.CreateSemaphoreA(initialCount, maximumCount);
  call.exchange.succeeded = semaphore != 0;
  if (!semaphore) call.exchange.error = inner_.GetLastError();
  Finish(std::move(call));
  return semaphore;
}

bool RecordingPlatform::ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) {
  // The completion routine of a posted request runs this on the manager's
  // thread, after the manager finished the block.
  CollectCompletions(false);
  Started call = Start("ReleaseSemaphore", "semaphore");
  call.exchange.code = static_cast<std::uint32_t>(releaseCount);
  const bool ok = inner_.ReleaseSemaphore(semaphore, releaseCount);
  call.exchange.succeeded = ok;
  if (!ok) call.exchange.error = inner_.GetLastError();
  Finish(std::move(call));
  return ok;
}

std::uint32_t RecordingPlatform::WaitForSingleObject(win::Handle handle,
                                                     std::uint32_t milliseconds) {
  const std::string name = HandleName(handle);
  // The request gets its number before it blocks, so requests other threads make during the wait
  // are filed after it.
  Started call = Start("WaitForSingleObject", name.empty() ? "semaphore" : name);
  call.exchange.code = milliseconds;
  const std::uint32_t result = inner_.WaitForSingleObject(handle, milliseconds);
  call.exchange.result = result;
  call.exchange.succeeded = result == win::kWaitObject0;
  // Any result other than a signalled object is stored as the error too, a timeout included.
  if (!call.exchange.succeeded) call.exchange.error = result;
  Finish(std::move(call));
  CollectCompletions(false);
  return result;
}

void RecordingPlatform::Sleep(std::uint32_t milliseconds) {
  Started call = Start("Sleep", {});
  call.exchange.code = milliseconds;
  call.exchange.succeeded = true;
  inner_.Sleep(milliseconds);
  Finish(std::move(call));
  // A caller that polls a block's status between sleeps gets its results recorded here.
  CollectCompletions(false);
}

std::int32_t RecordingPlatform::RegOpenKeyExA(win::HKey parent, const char* subKey,
                                              std::uint32_t access, win::HKey* key) {
  std::string base;
  {
    Lock lock(mutex_);
    const auto found = keys_.find(parent);
    if (found != keys_.end()) base = found->second;
  }
  std::string sub = subKey ? subKey : "";
  // The key's name as the registry has it: a trailing backslash names the same key.
  if (!sub.empty() && sub.back() == '\\') sub.pop_back();
  Started call = Start("RegOpenKeyExA", base.empty()  ? sub
                                        : sub.empty() ? base
                                                      : base + "\\" + sub);
  call.exchange.code = access;
  const std::int32_t status = inner_.RegOpenKeyExA(parent, subKey, access, key);
  call.exchange.succeeded = status == win::kErrorSuccess;
  call.exchange.error = static_cast<std::uint32_t>(status);
  if (call.exchange.succeeded && key) {
    Lock lock(mutex_);
    keys_[*key] = call.exchange.target;
  }
  Finish(std::move(call));
  return status;
}

std::int32_t RecordingPlatform::RegQueryValueExA(win::HKey key, const char* valueName,
                                                 std::uint32_t* type, std::uint8_t* data,
                                                 std::uint32_t* size) {
  std::string path;
  {
    Lock lock(mutex_);
    const auto found = keys_.find(key);
    if (found != keys_.end()) path = found->second;
  }
  Started call = Start("RegQueryValueExA", path + "\\" + (valueName ? valueName : ""));
  Exchange& exchange = call.exchange;
  exchange.keyPath = path;
  // Read before the call, because the same variable holds the buffer's capacity going in and the
  // value's size coming out.
  exchange.outSize = size ? *size : 0;
  std::uint32_t typeSeen = 0;
  const std::int32_t status =
      inner_.RegQueryValueExA(key, valueName, type ? type : &typeSeen, data, size);
  exchange.succeeded = status == win::kErrorSuccess;
  exchange.error = static_cast<std::uint32_t>(status);
  exchange.type = type ? *type : typeSeen;
  exchange.returned = size ? *size : 0;
  // A query for the size alone succeeds with a null buffer; then the size is recorded in returned
  // and out stays empty.
  if (exchange.succeeded && data && size) exchange.out = Copy(data, *size);
  Finish(std::move(call));
  return status;
}

std::int32_t RecordingPlatform::RegCloseKey(win::HKey key) {
  std::string path;
  {
    Lock lock(mutex_);
    const auto found = keys_.find(key);
    if (found != keys_.end()) path = found->second;
  }
  // The path stays in keys_ after the close; a later open that yields the same key value
  // overwrites it.
  Started call = Start("RegCloseKey", path);
  const std::int32_t status = inner_.RegCloseKey(key);
  call.exchange.succeeded = status == win::kErrorSuccess;
  call.exchange.error = static_cast<std::uint32_t>(status);
  Finish(std::move(call));
  return status;
}

std::uint32_t RecordingPlatform::RegisterWindowMessageA(const char* name) {
  Started call = Start("RegisterWindowMessageA", name ? name : "");
  const std::uint32_t message = inner_.RegisterWindowMessageA(name);
  call.exchange.code = message;
  call.exchange.result = message;
  call.exchange.succeeded = message != 0;
  if (!message) call.exchange.error = inner_.GetLastError();
  Finish(std::move(call));
  return message;
}

bool RecordingPlatform::PostMessageA(std::uintptr_t window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam) {
  Started call = Start("PostMessageA", {});
  // Only the message number and the outcome are kept; the window and both parameters are passed on
  // but not recorded.
  call.exchange.code = message;
  const bool ok = inner_.PostMessageA(window, message, wParam, lParam);
  call.exchange.succeeded = ok;
  Finish(std::move(call));
  return ok;
}

// Makes no exchange. Its value becomes the clock of the requests that follow: after a return of
// 1000, each carries 1000 until the next call.
std::int64_t RecordingPlatform::Time() {
  const std::int64_t now = inner_.Time();
  Lock lock(mutex_);
  if (!firstClock_) firstClock_ = now;
  clock_ = now;
  return now;
}

// Like Time(), a clock read is no exchange of the trace: the waits it bounds
// show as the Sleep and WaitForSingleObject calls they make.
std::uint32_t RecordingPlatform::GetTickCount() {
  return inner_.GetTickCount();
}

void RecordingPlatform::RegisterExtensionModule(std::uintptr_t moduleInstance) {
  Started call = Start("RegisterExtensionModule", {});
  call.exchange.succeeded = true;
  inner_.RegisterExtensionModule(moduleInstance);
  Finish(std::move(call));
}

// Reads the results of blocks whose status has become final. With forget set, those still pending
// are dropped unread and their exchanges stay not completed; otherwise they wait for the next
// call.
void RecordingPlatform::CollectCompletions(bool forget) {
  Lock lock(mutex_);
  for (auto it = pending_.begin(); it != pending_.end();) {
    const auto* srb = static_cast<const std::uint8_t*>(it->srb);
    const std::uint8_t status = ReadSrbStatus(srb);
    if (status != win::kSsPending) {
      // The index is valid here because Finish adjusts it under the same lock whenever it inserts
      // an earlier request.
      Exchange& exchange = exchanges_[it->index];
      if (exchange.scsi) ReadExecuteResults(it->srb, *exchange.scsi);
      // Once read, the block is forgotten, since its owner may free or reuse it from now on.
      it = pending_.erase(it);
    } else if (forget) {
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tlx::record
