// ASPI for Win32 ("WNASPI32.DLL"): the library, its two entry points, the
// request blocks it decodes and the ways it completes them; the counting
// semaphores that completion routines release; Sleep, which polled
// completions count.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

#include "sim_machine.h"
#include "sim_state.h"

namespace tlx::sim {
namespace {

// GetProcAddress hands out plain function pointers without a context
// argument, so each machine that hands them out binds one slot of this
// table, and the slot's functions reach that machine's state.
constexpr std::size_t kSlots = 16;
// Guards the choice and release of slots. Calls through the table do not take it; they read the
// atomic pointers directly.
std::mutex slotMutex;
// A null entry is a free slot.
std::array<std::atomic<SimMachine::State*>, kSlots> slots{};

constexpr std::uint8_t kSrbDirOut = 0x10;  // SRB_DIR_OUT

// Polled completions turn final after this many Sleep calls.
constexpr int kSleepsToComplete = 3;
// How long a wait really blocks for a posted completion that is under way.
constexpr std::uint32_t kLongestRealWaitMs = 5000;
// How long after the abort, in real time, the manager calls the completion
// routine of a request whose status it wrote at the abort.
constexpr int kLatePostMs = 50;

// Declared ahead because the slot templates below call them.
std::uint32_t SupportInfo(SimMachine::State* state);
std::uint32_t SendCommand(SimMachine::State* state, void* srb);

// Each N makes a separate function with its own address, so the address the library calls is what
// identifies the machine.
template <std::size_t N>
std::uint32_t TLX_ASPI_CALL SupportInfoSlot() {
  // The pointer is null once the slot has been released; SupportInfo and SendCommand both answer
  // that case without touching a machine.
  return SupportInfo(slots[N].load());
}

template <std::size_t N>
std::uint32_t TLX_ASPI_CALL SendCommandSlot(void* srb) {
  return SendCommand(slots[N].load(), srb);
}

// Expands the index pack into one pointer per slot: with 0 to 15 as N, element 5 is
// SupportInfoSlot<5>, which reads slots[5].
template <std::size_t... N>
constexpr std::array<win::GetAspi32SupportInfoFn, kSlots> SupportInfoSlots(
    std::index_sequence<N...>) {
  return {&SupportInfoSlot<N>...};
}

template <std::size_t... N>
constexpr std::array<win::SendAspi32CommandFn, kSlots> SendCommandSlots(std::index_sequence<N...>) {
  return {&SendCommandSlot<N>...};
}

constexpr auto kSupportInfoSlots = SupportInfoSlots(std::make_index_sequence<kSlots>{});
constexpr auto kSendCommandSlots = SendCommandSlots(std::make_index_sequence<kSlots>{});

// Gives the machine a slot, or returns false when all sixteen are taken. The caller holds the
// machine's own mutex, so slotMutex is always the second lock taken here.
bool BindSlot(SimMachine::State& state) {
  // A machine keeps its first slot, so both entry points go through the same index however often
  // they are asked for.
  if (state.trampolineSlot >= 0) return true;
  std::lock_guard<std::mutex> lock(slotMutex);
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (slots[i].load() == nullptr) {
      slots[i].store(&state);
      state.trampolineSlot = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// "WNASPI32.DLL" in any case, with or without a folder and the extension.
bool IsAspiLibraryName(std::string name) {
  // The folder is cut off before the extension is looked for, so a dot in a folder name does not
  // count. "C:\WIN.98\wnaspi32" becomes "wnaspi32", then "wnaspi32.DLL".
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.find('.') == std::string::npos) name += ".DLL";
  return NoCaseEqual(name, win::kAspiLibraryName);
}

// Copies the block out, so the caller's memory needs no particular alignment. It reads sizeof(Srb)
// bytes, so the command code must have shown that the block is that type.
template <typename Srb>
Srb ReadSrb(const void* srb) {
  Srb copy;
  std::memcpy(&copy, srb, sizeof copy);
  return copy;
}

template <typename Field>
void WriteField(void* srb, std::size_t offset, const Field& value) {
  std::memcpy(static_cast<std::uint8_t*>(srb) + offset, &value, sizeof value);
}

// A plain write without ordering. CompleteSrb uses PublishStatus instead, as a poller must not see
// its status before the results.
void SetStatus(void* srb, std::uint8_t status) {
  WriteField(srb, offsetof(win::SrbHeader, SRB_Status), status);
}

// The final status, written last: a submitter that polls SRB_Status (with an
// acquire load) sees the data and sense bytes once it sees the status.
void PublishStatus(std::uint8_t* srb, std::uint8_t status) {
  __atomic_store_n(srb + offsetof(win::SrbHeader, SRB_Status), status, __ATOMIC_RELEASE);
}

// The thread starts with the first request that needs it and is then kept. Callers hold
// state.mutex, which AspiWorker takes first, so it cannot look at the queue until they let go.
void StartWorker(SimMachine::State& state) {
  if (!state.worker.joinable()) state.worker = std::thread([&state] { AspiWorker(state); });
}

// Writes a finished execute request into the caller's SRB and buffer.
void CompleteSrb(const PendingSrb& pending) {
  if (!pending.data.empty()) std::memcpy(pending.buffer, pending.data.data(), pending.data.size());
  WriteField(pending.srb, offsetof(win::SrbExecScsiCmd, SRB_HaStat), pending.haStat);
  WriteField(pending.srb, offsetof(win::SrbExecScsiCmd, SRB_TargStat), pending.targStat);
  // The sense area follows CDBByte.
  if (!pending.sense.empty()) {
    std::memcpy(pending.srb + sizeof(win::SrbExecScsiCmd), pending.sense.data(),
                pending.sense.size());
  }
  PublishStatus(pending.srb, pending.status);
}

// A request the manager leaves SS_PENDING for good, kept so that
// CompleteAbandonedRequests can still complete it.
void Abandon(SimMachine::State& state, void* srb) {
  PendingSrb pending;
  pending.srb = static_cast<std::uint8_t*>(srb);
  pending.status = win::kSsAborted;
  const auto header = ReadSrb<win::SrbHeader>(srb);
  if (header.SRB_Cmd == win::kScExecScsiCmd && (header.SRB_Flags & win::kSrbPosting) != 0) {
    pending.postProc = ReadSrb<win::SrbExecScsiCmd>(srb).SRB_PostProc;
  }
  state.abandoned.push_back(std::move(pending));
}

void QueuePosted(SimMachine::State& state, PendingSrb pending) {
  state.postQueue.push_back(std::move(pending));
  // Counted from queuing, not from when the worker picks it up, so a wait that begins in between
  // really blocks. The worker takes the count back after the completion routine returns.
  ++state.postsInFlight;
  StartWorker(state);
  state.workAvailable.notify_one();
}

const AspiAdapter* FindAdapter(const Machine& machine, std::uint8_t haId) {
  // Adapters are numbered by position from 0: with two of them, HA 2 gives null.
  return haId < machine.aspi.adapters.size() ? &machine.aspi.adapters[haId] : nullptr;
}

const AspiTarget* FindTarget(const AspiAdapter& adapter, std::uint8_t target, std::uint8_t lun) {
  const auto found = adapter.targets.find({target, lun});
  // A real target that could not be logged in to did not answer the
  // manager's bus scan at boot.
  if (found == adapter.targets.end() || !UnitAnswers(found->second.unit)) return nullptr;
  return &found->second;
}

std::uint8_t HaInquiry(const Machine& machine, void* srb) {
  auto block = ReadSrb<win::SrbHaInquiry>(srb);
  const AspiAdapter* adapter = FindAdapter(machine, block.header.SRB_HaId);
  if (!adapter) return win::kSsInvalidHa;
  // The field is one byte, so the count stops at 255; without the limit 300 adapters would be
  // reported as 44.
  block.HA_Count =
      static_cast<std::uint8_t>(std::min<std::size_t>(machine.aspi.adapters.size(), 255));
  block.HA_SCSI_ID = adapter->scsiId;
  // The lengths are those of the SRB fields, so the adapter's arrays must be at least that long.
  std::memcpy(block.HA_ManagerId, adapter->managerId.data(), sizeof block.HA_ManagerId);
  std::memcpy(block.HA_Identifier, adapter->identifier.data(), sizeof block.HA_Identifier);
  std::memcpy(block.HA_Unique, adapter->unique.data(), sizeof block.HA_Unique);
  // The whole block goes back, including the status it came with; Submit writes the new status
  // afterwards.
  std::memcpy(srb, &block, sizeof block);
  return win::kSsComp;
}

std::uint8_t GetDevType(const Machine& machine, void* srb) {
  auto block = ReadSrb<win::SrbGetDevType>(srb);
  const AspiAdapter* adapter = FindAdapter(machine, block.header.SRB_HaId);
  if (!adapter) return win::kSsInvalidHa;
  // A missing target and one that does not answer both give null, so the caller sees SS_NO_DEVICE
  // for either.
  const AspiTarget* target = FindTarget(*adapter, block.SRB_Target, block.SRB_Lun);
  if (!target) return win::kSsNoDevice;
  WriteField(srb, offsetof(win::SrbGetDevType, SRB_DeviceType), target->deviceType);
  return win::kSsComp;
}

std::uint8_t GetDiskInfo(const Machine& machine, void* srb) {
  auto block = ReadSrb<win::SrbGetDiskInfo>(srb);
  const AspiAdapter* adapter = FindAdapter(machine, block.header.SRB_HaId);
  if (!adapter) return win::kSsInvalidHa;
  const AspiTarget* target = FindTarget(*adapter, block.SRB_Target, block.SRB_Lun);
  if (!target) return win::kSsNoDevice;
  block.SRB_DriveFlags = target->driveFlags;
  block.SRB_Int13HDriveInfo = target->int13Unit;
  block.SRB_Heads = target->heads;
  block.SRB_Sectors = target->sectors;
  std::memcpy(srb, &block, sizeof block);
  return win::kSsComp;
}

// `atOnce` receives a posted request that completed at once, for its
// SRB_PostProc to be called after the lock is released.
std::uint8_t ExecScsiCmd(SimMachine::State& state, void* srb,
                         std::optional<std::uint32_t> truncateTo, PendingSrb* atOnce) {
  const Machine& machine = state.machine;
  const auto block = ReadSrb<win::SrbExecScsiCmd>(srb);
  const AspiAdapter* adapter = FindAdapter(machine, block.header.SRB_HaId);
  if (!adapter) return win::kSsInvalidHa;
  if (block.SRB_CDBLen > sizeof block.CDBByte) return kSsInvalidSrb;

  PendingSrb pending;
  pending.srb = static_cast<std::uint8_t*>(srb);
  pending.buffer = block.SRB_BufPointer;
  const AspiTarget* target = FindTarget(*adapter, block.SRB_Target, block.SRB_Lun);
  if (target && NeverCompletes(target->unit, block.CDBByte, block.SRB_CDBLen)) {
    SetStatus(srb, win::kSsPending);
    Abandon(state, srb);
    return win::kSsPending;
  }
  std::uint32_t seconds = 0;
  if (!target) {
    pending.status = win::kSsErr;
    pending.haStat = kHaStatSelectionTimeout;
  } else {
    CdbTransfer transfer;
    transfer.length = block.SRB_BufLen;
    const std::uint8_t direction = block.header.SRB_Flags & (win::kSrbDirIn | kSrbDirOut);
    transfer.direction = block.SRB_BufLen == 0     ? DataDirection::None
                         : direction == kSrbDirOut ? DataDirection::Out
                                                   : DataDirection::In;
    if (transfer.direction == DataDirection::Out) transfer.dataOut = block.SRB_BufPointer;
    const ScsiResult result = ExecuteCdb(target->unit, block.CDBByte, block.SRB_CDBLen, transfer);
    seconds = CommandSeconds(target->unit, block.CDBByte, block.SRB_CDBLen);
    if (result.noAnswer) {
      pending.status = win::kSsErr;
      pending.haStat = kHaStatSelectionTimeout;
    }
    std::size_t moved = std::min<std::size_t>(result.data.size(), block.SRB_BufLen);
    if (truncateTo) moved = std::min<std::size_t>(moved, *truncateTo);
    if (result.noAnswer || result.ioError) moved = 0;
    if (moved > 0 && block.SRB_BufPointer == nullptr) return kSsInvalidSrb;
    pending.data.assign(result.data.begin(),
                        result.data.begin() + static_cast<std::ptrdiff_t>(moved));
    pending.targStat = result.status;
    if (!result.noAnswer) {
      pending.status = result.status == 0 && !result.ioError ? win::kSsComp : win::kSsErr;
    }
    if (result.status == win::kScsiStatusCheckCondition) {
      pending.sense = FixedSense(result);
      pending.sense.resize(std::min<std::size_t>(pending.sense.size(), block.SRB_SenseLen));
    }
  }
  if ((block.header.SRB_Flags & win::kSrbPosting) != 0) pending.postProc = block.SRB_PostProc;
  // The request is answered once the unit has worked on it that long.
  if (seconds > 0) state.AdvanceClock(seconds);

  switch (machine.aspi.completion) {
    case AspiCompletion::Immediate:
      CompleteSrb(pending);
      return pending.status;
    case AspiCompletion::Error:
      return machine.aspi.errorStatus;
    case AspiCompletion::Posted:
      SetStatus(srb, win::kSsPending);
      // A request that names no completion routine is left to the caller's
      // polling: it completes as a polled one does.
      if (pending.postProc == nullptr) {
        pending.sleepsLeft = kSleepsToComplete;
        state.polled.push_back(std::move(pending));
        return win::kSsPending;
      }
      if (state.options.postAtOnce) {
        CompleteSrb(pending);
        *atOnce = std::move(pending);
        return win::kSsPending;
      }
      QueuePosted(state, std::move(pending));
      return win::kSsPending;
    case AspiCompletion::Polled:
      SetStatus(srb, win::kSsPending);
      pending.sleepsLeft = kSleepsToComplete;
      state.polled.push_back(std::move(pending));
      return win::kSsPending;
    case AspiCompletion::AfterAbort:
      SetStatus(srb, win::kSsPending);
      state.awaitingAbort.push_back(std::move(pending));
      return win::kSsPending;
    case AspiCompletion::Never:
    default:
      SetStatus(srb, win::kSsPending);
      Abandon(state, srb);
      return win::kSsPending;
  }
}

// An abort completes a polled request with SS_ABORTED. It comes too late
// for a request that completes only after an abort: that one completes as it
// would have, on the completion thread. Posted requests complete on their own
// shortly; requests that never complete stay pending.
std::uint8_t AbortSrb(SimMachine::State& state, void* srb) {
  const auto block = ReadSrb<win::SrbAbort>(srb);
  auto& polled = state.polled;
  for (auto it = polled.begin(); it != polled.end(); ++it) {
    if (it->srb == block.SRB_ToAbort) {
      SetStatus(it->srb, win::kSsAborted);
      // Its completion routine is not called on the abort; it is still owed,
      // and called when the manager completes what it left pending.
      if (it->postProc) {
        it->status = win::kSsAborted;
        state.abandoned.push_back(std::move(*it));
      }
      polled.erase(it);
      break;
    }
  }
  auto& late = state.awaitingAbort;
  for (auto it = late.begin(); it != late.end(); ++it) {
    if (it->srb == block.SRB_ToAbort) {
      PendingSrb pending = std::move(*it);
      late.erase(it);
      if (state.machine.aspi.statusBeforePost) {
        // Not in flight: simulated waits run out at once meanwhile.
        CompleteSrb(pending);
        pending.completed = true;
        state.postQueue.push_back(std::move(pending));
        StartWorker(state);
        state.workAvailable.notify_one();
        break;
      }
      QueuePosted(state, std::move(pending));
      break;
    }
  }
  return win::kSsComp;
}

std::uint32_t SupportInfo(SimMachine::State* state) {
  // The status sits in the second byte and the adapter count in the lowest, so this answer reports
  // a count of 0.
  if (!state) return std::uint32_t{kSsNoAdapters} << 8;
  std::lock_guard<std::mutex> lock(state->mutex);
  Request request = state->NewRequest("GetASPI32SupportInfo", {});
  // Truncating faults concern data transfers and are ignored here. An error fault goes in the
  // status byte: error 4 gives 0x0400.
  if (const auto fault = state->FindFault(request); fault && !fault->truncate) {
    request.error = fault->error;
    request.code = (fault->error & 0xFF) << 8;
    state->Record(request);
    return request.code;
  }
  // The count has only the low byte, hence the limit of 255. Two adapters with SS_COMP, which is
  // 1, give 0x0102.
  const std::size_t count = std::min<std::size_t>(state->machine.aspi.adapters.size(), 255);
  // A manager without host adapters says so instead of SS_COMP.
  request.code = count == 0
                     ? std::uint32_t{kSsNoAdapters} << 8
                     : (std::uint32_t{win::kSsComp} << 8) | static_cast<std::uint32_t>(count);
  request.succeeded = count != 0;
  state->Record(request);
  return request.code;
}

std::uint32_t Submit(SimMachine::State* state, void* srb, PendingSrb* atOnce) {
  std::lock_guard<std::mutex> lock(state->mutex);
  Request request = state->NewRequest("SendASPI32Command", {});
  const auto finish = [&](std::uint8_t status) {
    request.succeeded = status == win::kSsComp || status == win::kSsPending;
    if (!request.succeeded) request.error = status;
    state->Record(request);
    return std::uint32_t{status};
  };
  if (srb == nullptr) return finish(kSsInvalidSrb);

  const auto header = ReadSrb<win::SrbHeader>(srb);
  request.code = header.SRB_Cmd;
  if (state->Traced()) request.target = "HA" + std::to_string(header.SRB_HaId);
  request.flags = header.SRB_Flags;
  if (header.SRB_Cmd == win::kScGetDevType || header.SRB_Cmd == win::kScGetDiskInfo) {
    const auto address = ReadSrb<win::SrbGetDevType>(srb);
    request.targetId = address.SRB_Target;
    request.lun = address.SRB_Lun;
  } else if (header.SRB_Cmd == win::kScExecScsiCmd) {
    const auto block = ReadSrb<win::SrbExecScsiCmd>(srb);
    request.targetId = block.SRB_Target;
    request.lun = block.SRB_Lun;
    request.cdb.assign(block.CDBByte, block.CDBByte + std::min<std::size_t>(block.SRB_CDBLen, 16));
  }

  std::optional<std::uint32_t> truncateTo;
  if (const auto fault = state->FindFault(request)) {
    if (!fault->truncate) {
      const auto status = static_cast<std::uint8_t>(fault->error);
      SetStatus(srb, status);
      if (status == win::kSsPending && header.SRB_Cmd != win::kScAbortSrb) Abandon(*state, srb);
      return finish(status);
    }
    truncateTo = fault->truncateTo;
  }

  std::uint8_t status = win::kSsInvalidCmd;
  switch (header.SRB_Cmd) {
    case win::kScHaInquiry:
      status = HaInquiry(state->machine, srb);
      break;
    case win::kScGetDevType:
      status = GetDevType(state->machine, srb);
      break;
    case win::kScGetDiskInfo:
      status = GetDiskInfo(state->machine, srb);
      break;
    case win::kScExecScsiCmd:
      status = ExecScsiCmd(*state, srb, truncateTo, atOnce);
      break;
    case win::kScAbortSrb:
      status = AbortSrb(*state, srb);
      break;
    default:
      break;
  }
  if (status != win::kSsPending) SetStatus(srb, status);
  return finish(status);
}

std::uint32_t SendCommand(SimMachine::State* state, void* srb) {
  if (!state) return win::kSsInvalidCmd;
  PendingSrb atOnce;
  // Submit has released the mutex by the time it returns. The routine must run after that, since
  // ReleaseSemaphore takes the same non-recursive mutex and would deadlock.
  const std::uint32_t status = Submit(state, srb, &atOnce);
  // The completion routine calls back into the machine (ReleaseSemaphore).
  if (atOnce.postProc) atOnce.postProc(atOnce.srb);
  return status;
}

}  // namespace

void ReleaseTrampolines(SimMachine::State& state) {
  if (state.trampolineSlot < 0) return;
  std::lock_guard<std::mutex> lock(slotMutex);
  // From here on, calls through this slot find null and get the answer for a missing machine. The
  // slot is free for another machine, and this one may bind again.
  slots[static_cast<std::size_t>(state.trampolineSlot)].store(nullptr);
  state.trampolineSlot = -1;
}

// Finishes queued requests one at a time, in the order they were queued. It holds the lock except
// while waiting or inside a completion routine, and leaves the rest of the queue untouched when
// the machine is stopping.
void AspiWorker(SimMachine::State& state) {
  std::unique_lock<std::mutex> lock(state.mutex);
  for (;;) {
    state.workAvailable.wait(lock, [&] { return state.stopping || !state.postQueue.empty(); });
    if (state.stopping) return;
    // Taken off the queue while the lock is held, so later changes to the queue do not affect this
    // request.
    PendingSrb pending = std::move(state.postQueue.front());
    state.postQueue.pop_front();
    if (pending.completed) {
      // The status is written; the routine follows a while later.
      state.workAvailable.wait_for(lock, std::chrono::milliseconds(kLatePostMs),
                                   [&] { return state.stopping; });
      if (state.stopping) return;
      lock.unlock();
      if (pending.postProc) pending.postProc(pending.srb);
      lock.lock();
      // Skips the decrement below, because AbortSrb did not count this request as in flight.
      continue;
    }
    // Complete once the submitter waits on a semaphore, or a moment later
    // for one that does not wait.
    state.semaphoreChanged.wait_for(lock, std::chrono::milliseconds(1),
                                    [&] { return state.stopping || state.semaphoreWaiters > 0; });
    if (state.stopping) return;
    CompleteSrb(pending);
    // The completion routine calls back into the machine (ReleaseSemaphore).
    lock.unlock();
    if (pending.postProc) pending.postProc(pending.srb);
    lock.lock();
    // Lowered only after the routine has returned. Otherwise a waiter could see nothing in flight
    // and time out just before the routine released its semaphore. The notification also lets
    // waiters give up when the routine released nothing.
    --state.postsInFlight;
    state.semaphoreChanged.notify_all();
  }
}

win::Module SimMachine::LoadLibraryA(const char* name) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("LoadLibraryA", name ? name : "");
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return 0;
  }
  // A null name, another library and a machine without ASPI all fail in the same way, as a module
  // that was not found.
  if (!name || !IsAspiLibraryName(name) || !state_->machine.aspi.installed) {
    state_->Fail(request, error::kModNotFound);
    return 0;
  }
  state_->aspiLoaded = true;
  ++state_->moduleReferences;
  request.succeeded = true;
  state_->Record(request);
  return kAspiModule;
}

win::ProcAddress SimMachine::GetProcAddress(win::Module module, const char* name) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("GetProcAddress", name ? name : "");
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return nullptr;
  }
  // The fixed module value is not enough on its own: LoadLibraryA must have succeeded before.
  if (module != kAspiModule || !state_->aspiLoaded) {
    state_->Fail(request, error::kModNotFound);
    return nullptr;
  }
  const Aspi& aspi = state_->machine.aspi;
  const std::string entry = name ? name : "";
  // Either entry point can be absent from a machine's library, and names must match exactly,
  // including case.
  const bool supportInfo = entry == "GetASPI32SupportInfo" && aspi.hasGetSupportInfo;
  const bool sendCommand = entry == "SendASPI32Command" && aspi.hasSendCommand;
  if (!supportInfo && !sendCommand) {
    state_->Fail(request, error::kProcNotFound);
    return nullptr;
  }
  // Bound only once an address is sure to be handed out, so failed lookups use up no slot.
  if (!BindSlot(*state_)) {
    state_->Fail(request, error::kNotEnoughMemory);
    return nullptr;
  }
  const auto slot = static_cast<std::size_t>(state_->trampolineSlot);
  request.succeeded = true;
  state_->Record(request);
  return supportInfo ? reinterpret_cast<win::ProcAddress>(kSupportInfoSlots[slot])
                     : reinterpret_cast<win::ProcAddress>(kSendCommandSlots[slot]);
}

win::Handle SimMachine::CreateSemaphoreA(std::int32_t initialCount, std::int32_t maximumCount) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("CreateSemaphoreA", "semaphore");
  request.code = static_cast<std::uint32_t>(initialCount);
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return 0;
  }
  // Keeps the count between 0 and the maximum from the start, which ReleaseSemaphore's limit test
  // relies on.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    state_->Fail(request, win::kErrorInvalidParameter);
    return 0;
  }
  Object object;
  object.kind = ObjectKind::Semaphore;
  object.name = "semaphore";
  object.count = initialCount;
  object.maximum = maximumCount;
  const win::Handle handle = state_->NewHandle(std::move(object));
  request.succeeded = true;
  state_->Record(request);
  return handle;
}

bool SimMachine::ReleaseSemaphore(win::Handle semaphore, std::int32_t releaseCount) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("ReleaseSemaphore", "semaphore");
  request.code = static_cast<std::uint32_t>(releaseCount);
  Object* object = state_->Use(semaphore, "ReleaseSemaphore", false);
  if (object && object->kind != ObjectKind::Semaphore) {
    state_->Misuse("ReleaseSemaphore: " + object->name + " is not a semaphore");
    // From here a handle of another kind is treated like an invalid one, after the misuse has been
    // noted.
    object = nullptr;
  }
  if (!object) {
    state_->Fail(request, win::kErrorInvalidHandle);
    return false;
  }
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return false;
  }
  if (releaseCount <= 0) {
    state_->Fail(request, win::kErrorInvalidParameter);
    return false;
  }
  // Written as a subtraction because count plus releaseCount could overflow. A semaphore at 1 of 1
  // has no room, so releasing 1 fails and the count stays the same.
  if (releaseCount > object->maximum - object->count) {
    state_->Fail(request, error::kTooManyPosts);
    return false;
  }
  object->count += releaseCount;
  // All semaphores share one condition variable, so every waiter is woken and tests its own count
  // again.
  state_->semaphoreChanged.notify_all();
  request.succeeded = true;
  state_->Record(request);
  return true;
}

std::size_t SimMachine::CompleteAbandonedRequests() {
  std::vector<PendingSrb> abandoned;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    abandoned = std::exchange(state_->abandoned, {});
    // A polled request that no Sleep will finish, and one that waits for an
    // abort that will not come, are pending for good as well.
    for (std::vector<PendingSrb>* waiting : {&state_->polled, &state_->awaitingAbort}) {
      for (PendingSrb& pending : *waiting) {
        pending.status = win::kSsAborted;
        abandoned.push_back(std::move(pending));
      }
      waiting->clear();
    }
    for (const PendingSrb& pending : abandoned) PublishStatus(pending.srb, pending.status);
  }
  // The routines call back into the machine (ReleaseSemaphore).
  for (const PendingSrb& pending : abandoned) {
    if (pending.postProc) pending.postProc(pending.srb);
  }
  return abandoned.size();
}

std::uint32_t SimMachine::WaitForSingleObject(win::Handle handle, std::uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  Request request = state_->NewRequest("WaitForSingleObject", "semaphore");
  request.code = milliseconds;
  Object* object = state_->Use(handle, "WaitForSingleObject", false);
  if (!object) {
    state_->Fail(request, win::kErrorInvalidHandle);
    return kWaitFailed;
  }
  if (object->kind != ObjectKind::Semaphore) {
    // A device handle with no I/O outstanding is signalled.
    request.target = object->name;
    request.succeeded = true;
    state_->Record(request);
    return win::kWaitObject0;
  }
  if (const auto fault = state_->FindFault(request); fault && !fault->truncate) {
    state_->Fail(request, fault->error);
    return kWaitFailed;
  }

  // The time-out is simulated: a wait that nothing can end returns at once.
  // Only a posted completion under way is waited for, in real time.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(std::min(milliseconds, kLongestRealWaitMs));
  // Stays a time-out unless the loop finds a count to take or a closed semaphore.
  std::uint32_t result = win::kWaitTimeout;
  for (;;) {
    // Tested before the other conditions, so a release that has already happened satisfies the
    // wait even when nothing is in flight.
    if (object->count > 0) {
      --object->count;
      result = win::kWaitObject0;
      break;
    }
    if (!object->open) {
      state_->Misuse("WaitForSingleObject: semaphore closed while it was waited on");
      result = kWaitFailed;
      break;
    }
    // Nothing can release the semaphore any more, so a wait of 3000 ms ends here at once, and
    // those 3000 ms are passed to Waited below.
    if (state_->postsInFlight == 0) {
      if (milliseconds == kInfinite) {
        state_->Misuse("WaitForSingleObject: infinite wait on a semaphore nothing will release");
      }
      break;
    }
    // Raised before the notification, because the worker holds a posted request back for a moment
    // until it sees a waiter.
    ++state_->semaphoreWaiters;
    ++object->waiters;
    state_->semaphoreChanged.notify_all();
    const std::cv_status waited = state_->semaphoreChanged.wait_until(lock, deadline);
    --state_->semaphoreWaiters;
    --object->waiters;
    if (waited == std::cv_status::timeout) break;
  }
  // A semaphore closed during a wait stays in the table until the last waiter has left, as each
  // still uses the object.
  if (!object->open && object->waiters == 0) state_->objects.erase(handle);
  // Only a finite wait that ran out counts as simulated time; one that got the semaphore adds
  // nothing.
  if (result == win::kWaitTimeout && milliseconds != kInfinite) state_->Waited(milliseconds);
  request.succeeded = result == win::kWaitObject0;
  if (!request.succeeded) request.error = result;
  if (result == kWaitFailed) SetLastError(win::kErrorInvalidHandle);
  state_->Record(request);
  return result;
}

void SimMachine::Sleep(std::uint32_t milliseconds) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    Request request = state_->NewRequest("Sleep", {});
    request.code = milliseconds;
    request.succeeded = true;
    state_->Record(request);
    state_->Waited(milliseconds);
    auto& polled = state_->polled;
    for (auto it = polled.begin(); it != polled.end();) {
      // Calls are counted, not milliseconds, so Sleep(0) counts as much as Sleep(1000). Starting
      // from 3, the counter goes to 2, 1 and 0, and the third call completes the request.
      if (--it->sleepsLeft > 0) {
        ++it;
        continue;
      }
      CompleteSrb(*it);
      // erase returns the next element, so the loop goes on without skipping a request.
      it = polled.erase(it);
    }
  }
  // Simulated time: give up the time slice, never the milliseconds.
  std::this_thread::yield();
}

}  // namespace tlx::sim
