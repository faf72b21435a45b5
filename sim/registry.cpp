// The registry under HKEY_LOCAL_MACHINE: keys by path, case-insensitive; a
// key exists when it is listed or when a listed key lies below it.
#include <algorithm>
#include <cstring>

#include "sim_machine.h"
#include "sim_state.h"

namespace tlx::sim {
namespace {

// Walks the sorted registry from `path` on, so only entries that share the prefix are looked at.
bool KeyExists(const Machine& machine, const std::string& path) {
  if (path.empty()) return true;  // HKEY_LOCAL_MACHINE itself
  // The listed paths that start with `path` follow it in the registry's order.
  for (auto it = machine.registry.lower_bound(path);
       it != machine.registry.end() && NoCaseHasPrefix(it->first, path); ++it) {
    // A shared prefix is not enough: for "SOFTWARE\Foo", the entry "SOFTWARE\FooBar" goes on with
    // 'B' and is passed over, while "SOFTWARE\Foo\Bar" goes on with a backslash and proves that
    // the key exists. The index is in range because an entry of equal length has already returned.
    if (it->first.size() == path.size() || it->first[path.size()] == '\\') return true;
  }
  return false;
}

// Registry functions return their error; they leave the last error alone.
std::int32_t Refuse(SimMachine::State& state, Request& request, std::uint32_t error) {
  request.succeeded = false;
  request.error = error;
  state.Record(request);
  return static_cast<std::int32_t>(error);
}

}  // namespace

std::int32_t SimMachine::RegOpenKeyExA(win::HKey parent, const char* subKey, std::uint32_t access,
                                       win::HKey* key) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("RegOpenKeyExA", {});
  request.code = access;
  // Cleared before the first way out, so a failed open leaves 0 and not an old handle.
  if (key) *key = 0;
  std::string base;
  if (parent != win::kHkeyLocalMachine) {
    const Object* object = state_->Use(parent, "RegOpenKeyExA", true);
    if (!object) return Refuse(*state_, request, win::kErrorInvalidHandle);
    base = object->name;
  }
  // A null or empty sub key opens the parent once more, under a handle of its own.
  std::string sub = subKey ? subKey : "";
  if (!sub.empty() && sub.back() == '\\') sub.pop_back();
  // Paths are relative to HKEY_LOCAL_MACHINE: sub key "Foo" below a handle on "SOFTWARE" gives
  // "SOFTWARE\Foo", and an empty side adds no backslash. The target is set before the fault
  // search, which compares it.
  request.target = base.empty() ? sub : sub.empty() ? base : base + "\\" + sub;
  // An open returns no data to shorten, so a truncating fault is passed over here.
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    return Refuse(*state_, request, fault->error);
  }
  if (!key) return Refuse(*state_, request, win::kErrorInvalidParameter);
  if ((!sub.empty() && sub.front() == '\\') || !KeyExists(state_->machine, request.target)) {
    return Refuse(*state_, request, win::kErrorFileNotFound);
  }
  Object object;
  object.kind = ObjectKind::Key;
  // Nothing logs the target of a quiet machine's request: the key takes it.
  object.name = state_->options.quiet ? std::move(request.target) : request.target;
  object.access = access;
  *key = state_->NewHandle(std::move(object));
  request.succeeded = true;
  state_->Record(request);
  return win::kErrorSuccess;
}

std::int32_t SimMachine::RegQueryValueExA(win::HKey key, const char* valueName, std::uint32_t* type,
                                          std::uint8_t* data, std::uint32_t* size) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("RegQueryValueExA", {});
  // The key's path and the value's name as they are, not copied.
  std::string_view path;
  if (key != win::kHkeyLocalMachine) {
    const Object* object = state_->Use(key, "RegQueryValueExA", true);
    if (!object) return Refuse(*state_, request, win::kErrorInvalidHandle);
    path = object->name;
  }
  const std::string_view name = valueName ? valueName : "";
  if (state_->Traced()) {
    request.target.reserve(path.size() + 1 + name.size());
    request.target.append(path).append("\\").append(name);
  }
  std::optional<std::uint32_t> truncateTo;
  if (const auto fault = state_->FindFault(request)) {
    if (!fault->truncate) return Refuse(*state_, request, fault->error);
    // Kept until the value is found: a truncating fault shortens the reply instead of refusing the
    // call.
    truncateTo = fault->truncateTo;
  }
  // A data buffer needs its size.
  if (data && !size) return Refuse(*state_, request, win::kErrorInvalidParameter);

  const auto& registry = state_->machine.registry;
  // Values belong to listed keys alone. A key that exists just because a listed one lies below it
  // can be opened, but a query on it ends here with file not found.
  const auto listed = registry.find(path);
  if (listed == registry.end()) return Refuse(*state_, request, win::kErrorFileNotFound);
  const auto value = listed->second.values.find(name);
  if (value == listed->second.values.end()) {
    return Refuse(*state_, request, win::kErrorFileNotFound);
  }
  std::size_t valueSize = value->second.data.size();
  // Never lengthens the value: with 10 bytes stored, a limit of 4 gives 4 and a limit of 20 gives
  // 10.
  if (truncateTo) valueSize = std::min<std::size_t>(valueSize, *truncateTo);
  if (type) *type = value->second.type;
  if (data) {
    // The caller learns the size it needs, and its buffer stays untouched. The type has been
    // written by then.
    if (*size < valueSize) {
      *size = static_cast<std::uint32_t>(valueSize);
      return Refuse(*state_, request, win::kErrorMoreData);
    }
    if (valueSize > 0) std::memcpy(data, value->second.data.data(), valueSize);
  }
  // With a null `data` this is how a caller asks for the size first.
  if (size) *size = static_cast<std::uint32_t>(valueSize);
  request.succeeded = true;
  state_->Record(request);
  return win::kErrorSuccess;
}

std::int32_t SimMachine::RegCloseKey(win::HKey key) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("RegCloseKey", {});
  // Closing a predefined key does nothing and succeeds.
  if (key == win::kHkeyLocalMachine) {
    request.succeeded = true;
    state_->Record(request);
    return win::kErrorSuccess;
  }
  Object* object = state_->Use(key, "RegCloseKey", true);
  if (!object) return Refuse(*state_, request, win::kErrorInvalidHandle);
  if (state_->Traced()) request.target = object->name;
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    // The return comes before Close, so the handle stays open after a simulated failure, and the
    // counter records it.
    ++state_->failedKeyCloses;
    return Refuse(*state_, request, fault->error);
  }
  state_->Close(key, *object);
  request.succeeded = true;
  state_->Record(request);
  return win::kErrorSuccess;
}

}  // namespace tlx::sim
