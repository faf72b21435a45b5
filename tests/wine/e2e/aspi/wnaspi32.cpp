// A test double of an ASPI for Win32 manager: WNASPI32.DLL for 32-bit
// Windows 95/98/Me, loaded under Wine in place of Wine's own (wnaspi32=n).
// It answers from a table that the test program loads through
// TlxAspiDoubleLoad (double_protocol.h), compiled on the host from a machine
// file, and completes execute requests as the table says: at once, with an
// error, from another thread through SRB_PostProc (posted), by turning
// SRB_Status from another thread without a call (polled), never, or only
// once an abort names it (after abort). A posted request that is aborted
// still completes later, as managers do.
//
// Request blocks are read at the byte offsets the ASPI for Win32 interface
// defines, not through the library's declarations: a block the caller laid
// out wrongly is answered wrongly.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "double_protocol.h"

namespace {

// SRB header: command, status, host adapter, flags, 4 reserved bytes.
constexpr std::size_t kCmd = 0, kStatus = 1, kHaId = 2, kFlags = 3;
// SC_HA_INQUIRY
constexpr std::size_t kHaCount = 8, kHaScsiId = 9, kHaManagerId = 10, kHaIdentifier = 26,
                      kHaUnique = 42;
// SC_GET_DEV_TYPE and SC_GET_DISK_INFO
constexpr std::size_t kTarget = 8, kLun = 9, kDeviceType = 10, kDriveFlags = 10, kInt13Unit = 11,
                      kHeads = 12, kSectors = 13;
// SC_EXEC_SCSI_CMD: 64 bytes, then the sense area.
constexpr std::size_t kBufLen = 12, kBufPointer = 16, kSenseLen = 20, kCdbLen = 21, kHaStat = 22,
                      kTargStat = 23, kPostProc = 24, kCdb = 48, kSenseArea = 64;
// SC_ABORT_SRB: the block to abort.
constexpr std::size_t kToAbort = 8;

constexpr std::uint8_t kScHaInquiry = 0, kScGetDevType = 1, kScExecScsiCmd = 2, kScAbortSrb = 3,
                       kScGetDiskInfo = 6;
constexpr std::uint8_t kSsPending = 0x00, kSsComp = 0x01, kSsAborted = 0x02, kSsErr = 0x04,
                       kSsInvalidCmd = 0x80, kSsInvalidHa = 0x81, kSsNoDevice = 0x82,
                       kSsInvalidSrb = 0xE0, kSsNoAdapters = 0xE8;
constexpr std::uint8_t kSrbPosting = 0x01;
constexpr std::uint8_t kHaStatSelectionTimeout = 0x11;
constexpr std::uint8_t kCheckCondition = 0x02;
constexpr DWORD kDefaultPostDelayMs = 1;
constexpr DWORD kPollDelayMs = 20;

using Bytes = std::vector<std::uint8_t>;
using PostProc = void (*)(void*);

struct Reply {
  bool present = false;
  Bytes bytes;
};

struct Target {
  std::uint8_t targetId = 0, lun = 0, deviceType = 0, driveFlags = 0, int13Unit = 0, heads = 0,
               sectors = 0;
  std::vector<std::uint8_t> checkOpcodes;
  Reply reply[TLX_DOUBLE_UNIT_REPLIES];
};

struct Adapter {
  std::uint8_t managerId[16] = {}, identifier[16] = {}, unique[16] = {};
  std::uint8_t scsiId = 7;
  std::vector<Target> targets;
};

struct Table {
  std::uint32_t completion = TLX_ASPI_IMMEDIATE;
  std::uint8_t errorStatus = kSsErr;
  std::vector<Adapter> adapters;
};

// A finished execute request, written into the caller's block when it completes.
struct Pending {
  std::uint8_t* srb = nullptr;
  std::uint8_t* buffer = nullptr;
  Bytes data, sense;
  std::uint8_t status = kSsComp, haStat = 0, targStat = 0;
  PostProc postProc = nullptr;
  DWORD dueTick = 0;
  bool polled = false;
};

CRITICAL_SECTION lock;
Table table;
std::deque<Pending> queue;
std::deque<Pending> awaitingAbort;  // TLX_ASPI_AFTER_ABORT
HANDLE workAvailable = nullptr;
HANDLE worker = nullptr;
volatile LONG counts[TLX_ASPI_COUNTS];
// How long a posted request takes; longer than the caller waits, it
// completes after the caller has given up on it and aborted it.
volatile LONG postDelayMs = kDefaultPostDelayMs;

class Reader {
 public:
  Reader(const std::uint8_t* at, std::size_t size) : at_(at), left_(size) {}
  std::uint32_t Word() {
    if (left_ < 4) {
      ok_ = false;
      return 0;
    }
    const std::uint32_t v =
        at_[0] | (at_[1] << 8) | (at_[2] << 16) | (static_cast<std::uint32_t>(at_[3]) << 24);
    at_ += 4;
    left_ -= 4;
    return v;
  }
  bool Take(std::size_t size, Bytes& out) {
    const std::size_t padded = (size + 3) & ~std::size_t{3};
    if (!ok_ || size > left_ || padded > left_) return ok_ = false;
    out.assign(at_, at_ + size);
    at_ += padded;
    left_ -= padded;
    return true;
  }
  bool ok() const { return ok_; }

 private:
  const std::uint8_t* at_;
  std::size_t left_;
  bool ok_ = true;
};

bool Parse(const std::uint8_t* bytes, std::size_t size, Table& out) {
  Reader r(bytes, size);
  if (r.Word() != TLX_ASPI_MAGIC || r.Word() != TLX_DOUBLE_VERSION) return false;
  out.completion = r.Word();
  out.errorStatus = static_cast<std::uint8_t>(r.Word());
  const std::uint32_t adapters = r.Word();
  if (!r.ok() || adapters > TLX_ASPI_MAX_ADAPTERS) return false;
  out.adapters.resize(adapters);
  for (Adapter& a : out.adapters) {
    Bytes field;
    if (!r.Take(16, field)) return false;
    std::memcpy(a.managerId, field.data(), 16);
    if (!r.Take(16, field)) return false;
    std::memcpy(a.identifier, field.data(), 16);
    if (!r.Take(16, field)) return false;
    std::memcpy(a.unique, field.data(), 16);
    a.scsiId = static_cast<std::uint8_t>(r.Word());
    const std::uint32_t targets = r.Word();
    if (!r.ok() || targets > TLX_ASPI_MAX_TARGETS) return false;
    a.targets.resize(targets);
    for (Target& t : a.targets) {
      t.targetId = static_cast<std::uint8_t>(r.Word());
      t.lun = static_cast<std::uint8_t>(r.Word());
      t.deviceType = static_cast<std::uint8_t>(r.Word());
      t.driveFlags = static_cast<std::uint8_t>(r.Word());
      t.int13Unit = static_cast<std::uint8_t>(r.Word());
      t.heads = static_cast<std::uint8_t>(r.Word());
      t.sectors = static_cast<std::uint8_t>(r.Word());
      const std::uint32_t checks = r.Word();
      if (!r.ok() || checks > 256) return false;
      for (std::uint32_t i = 0; i < checks; ++i) {
        t.checkOpcodes.push_back(static_cast<std::uint8_t>(r.Word()));
      }
      for (Reply& reply : t.reply) {
        const std::uint32_t length = r.Word();
        reply.present = length != TLX_DOUBLE_ABSENT;
        if (reply.present && !r.Take(length, reply.bytes)) return false;
      }
      if (!r.ok()) return false;
    }
  }
  return r.ok();
}

const Adapter* FindAdapter(std::uint8_t haId) {
  return haId < table.adapters.size() ? &table.adapters[haId] : nullptr;
}

const Target* FindTarget(const Adapter& a, std::uint8_t targetId, std::uint8_t lun) {
  for (const Target& t : a.targets) {
    if (t.targetId == targetId && t.lun == lun) return &t;
  }
  return nullptr;
}

std::uint32_t Get32(const std::uint8_t* at) {
  std::uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The unit: executes a CDB as a SCSI target does.
struct CdbResult {
  std::uint8_t status = 0;
  std::uint8_t asc = 0;
  Bytes data;
};

std::size_t GroupLength(std::uint8_t opcode) {
  switch (opcode >> 5) {
    case 1:
    case 2:
      return 10;
    case 4:
      return 16;
    case 5:
      return 12;
    default:
      return 6;
  }
}

CdbResult Execute(const Target& t, const std::uint8_t* cdb, std::size_t length) {
  CdbResult r;
  const auto check = [&r](std::uint8_t asc) {
    r.status = kCheckCondition;
    r.asc = asc;
    return r;
  };
  const auto good = [&r](const Reply& reply, std::size_t allocation) {
    r.data.assign(reply.bytes.begin(), reply.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                 reply.bytes.size(), allocation)));
    return r;
  };
  if (length == 0) return check(0x20);
  for (const std::uint8_t opcode : t.checkOpcodes) {
    if (opcode == cdb[0]) return check(0x20);
  }
  if (length < GroupLength(cdb[0])) return check(0x24);
  switch (cdb[0]) {
    case 0x00:
      return r;
    case 0x12: {
      const Reply& reply = t.reply[(cdb[1] & 1) ? TLX_DOUBLE_UNIT_SERIAL : TLX_DOUBLE_UNIT_INQUIRY];
      if ((cdb[1] & 1) ? cdb[2] != 0x80 : cdb[2] != 0) return check(0x24);
      if (!reply.present) return check(0x24);
      return good(reply, (std::size_t{cdb[3]} << 8) | cdb[4]);
    }
    case 0x1A:
      if ((cdb[2] & 0x3F) != 0x1C || !t.reply[TLX_DOUBLE_UNIT_MODE_1C].present) return check(0x24);
      return good(t.reply[TLX_DOUBLE_UNIT_MODE_1C], cdb[4]);
    case 0x4D:
      if ((cdb[2] & 0x3F) != 0x2F || !t.reply[TLX_DOUBLE_UNIT_LOG_2F].present) return check(0x24);
      return good(t.reply[TLX_DOUBLE_UNIT_LOG_2F], (std::size_t{cdb[7]} << 8) | cdb[8]);
    case 0x25:
      if (!t.reply[TLX_DOUBLE_UNIT_READ_CAPACITY].present) return check(0x20);
      return good(t.reply[TLX_DOUBLE_UNIT_READ_CAPACITY], 8);
    default:
      return check(0x20);
  }
}

void Complete(const Pending& p) {
  if (!p.data.empty()) std::memcpy(p.buffer, p.data.data(), p.data.size());
  p.srb[kHaStat] = p.haStat;
  p.srb[kTargStat] = p.targStat;
  if (!p.sense.empty()) std::memcpy(p.srb + kSenseArea, p.sense.data(), p.sense.size());
  // The status last: a caller that polls sees the rest in place.
  MemoryBarrier();
  reinterpret_cast<volatile std::uint8_t*>(p.srb)[kStatus] = p.status;
}

// Completes queued requests when they are due, from the manager's own thread.
DWORD WINAPI Worker(void*) {
  for (;;) {
    WaitForSingleObject(workAvailable, 50);
    for (;;) {
      EnterCriticalSection(&lock);
      if (queue.empty() || static_cast<LONG>(GetTickCount() - queue.front().dueTick) < 0) {
        LeaveCriticalSection(&lock);
        break;
      }
      Pending p = queue.front();
      queue.pop_front();
      Complete(p);
      LeaveCriticalSection(&lock);
      if (p.postProc && !p.polled) {
        InterlockedIncrement(&counts[TLX_ASPI_COUNT_POST_PROC]);
        p.postProc(p.srb);
      }
    }
  }
}

void Enqueue(Pending p, DWORD delay) {
  p.dueTick = GetTickCount() + delay;
  queue.push_back(p);
  if (!worker) worker = CreateThread(nullptr, 0, &Worker, nullptr, 0, nullptr);
  SetEvent(workAvailable);
}

std::uint8_t ExecScsiCmd(std::uint8_t* srb) {
  const Adapter* a = FindAdapter(srb[kHaId]);
  if (!a) return kSsInvalidHa;
  const std::uint8_t cdbLength = srb[kCdbLen];
  if (cdbLength > 16) return kSsInvalidSrb;
  Pending p;
  p.srb = srb;
  p.buffer = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(Get32(srb + kBufPointer)));
  const Target* t = FindTarget(*a, srb[kTarget], srb[kLun]);
  if (!t) {
    p.status = kSsErr;
    p.haStat = kHaStatSelectionTimeout;
  } else {
    const CdbResult r = Execute(*t, srb + kCdb, cdbLength);
    const std::size_t moved = std::min<std::size_t>(r.data.size(), Get32(srb + kBufLen));
    if (moved > 0 && p.buffer == nullptr) return kSsInvalidSrb;
    p.data.assign(r.data.begin(), r.data.begin() + static_cast<std::ptrdiff_t>(moved));
    p.targStat = r.status;
    p.status = r.status == 0 ? kSsComp : kSsErr;
    if (r.status == kCheckCondition) {
      Bytes sense(18, 0);
      sense[0] = 0x70;
      sense[2] = 0x05;
      sense[7] = 10;
      sense[12] = r.asc;
      sense.resize(std::min<std::size_t>(sense.size(), srb[kSenseLen]));
      p.sense = sense;
    }
  }
  if (srb[kFlags] & kSrbPosting) {
    p.postProc = reinterpret_cast<PostProc>(static_cast<std::uintptr_t>(Get32(srb + kPostProc)));
  }
  switch (table.completion) {
    case TLX_ASPI_IMMEDIATE:
      Complete(p);
      return p.status;
    case TLX_ASPI_ERROR:
      return table.errorStatus;
    case TLX_ASPI_POSTED:
      srb[kStatus] = kSsPending;
      Enqueue(p, static_cast<DWORD>(postDelayMs));
      return kSsPending;
    case TLX_ASPI_POLLED:
      srb[kStatus] = kSsPending;
      p.polled = true;
      Enqueue(p, kPollDelayMs);
      return kSsPending;
    case TLX_ASPI_AFTER_ABORT:
      srb[kStatus] = kSsPending;
      awaitingAbort.push_back(p);
      return kSsPending;
    default:
      srb[kStatus] = kSsPending;
      return kSsPending;
  }
}

// An abort ends a polled request with SS_ABORTED at once; a posted request
// completes later all the same; one that completes only once aborted
// completes now as a posted one (the abort comes too late); one that never
// completes stays pending.
std::uint8_t AbortSrb(const std::uint8_t* srb) {
  const auto target =
      reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(Get32(srb + kToAbort)));
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->srb == target && it->polled) {
      reinterpret_cast<volatile std::uint8_t*>(target)[kStatus] = kSsAborted;
      queue.erase(it);
      break;
    }
  }
  for (auto it = awaitingAbort.begin(); it != awaitingAbort.end(); ++it) {
    if (it->srb == target) {
      Pending p = *it;
      awaitingAbort.erase(it);
      Enqueue(p, static_cast<DWORD>(postDelayMs));
      break;
    }
  }
  return kSsComp;
}

// A program that does not know the double (tlxscan.exe capture) gets the
// table named by TLX_ASPI_DOUBLE_TABLE, read when the double is loaded.
void LoadTableOfEnvironment() {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("TLX_ASPI_DOUBLE_TABLE", path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::vector<std::uint8_t> bytes(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!bytes.empty() &&
      ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
      read == bytes.size()) {
    Table parsed;
    if (Parse(bytes.data(), read, parsed)) table = parsed;
  }
  CloseHandle(file);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&lock);
    workAvailable = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LoadTableOfEnvironment();
  }
  return TRUE;
}

// The two entry points of ASPI for Win32 are __cdecl, as the manager's
// header declares them: a caller that pops nothing leaves the stack off.
__declspec(dllexport) DWORD __cdecl GetASPI32SupportInfo() {
  InterlockedIncrement(&counts[TLX_ASPI_COUNT_SUPPORT_INFO]);
  EnterCriticalSection(&lock);
  const std::size_t count = std::min<std::size_t>(table.adapters.size(), 255);
  LeaveCriticalSection(&lock);
  // A manager without host adapters says so instead of SS_COMP.
  return count == 0 ? DWORD{kSsNoAdapters} << 8 : (DWORD{kSsComp} << 8) | static_cast<DWORD>(count);
}

__declspec(dllexport) DWORD __cdecl SendASPI32Command(void* block) {
  auto* srb = static_cast<std::uint8_t*>(block);
  if (!srb) return kSsInvalidSrb;
  const std::uint8_t command = srb[kCmd];
  InterlockedIncrement(
      &counts[command <= 6 ? TLX_ASPI_COUNT_COMMAND + command : TLX_ASPI_COUNT_OTHER_COMMAND]);
  EnterCriticalSection(&lock);
  std::uint8_t status = kSsInvalidCmd;
  const Adapter* a = FindAdapter(srb[kHaId]);
  const Target* t = a ? FindTarget(*a, srb[kTarget], srb[kLun]) : nullptr;
  switch (command) {
    case kScHaInquiry:
      status = kSsInvalidHa;
      if (a) {
        srb[kHaCount] =
            static_cast<std::uint8_t>(std::min<std::size_t>(table.adapters.size(), 255));
        srb[kHaScsiId] = a->scsiId;
        std::memcpy(srb + kHaManagerId, a->managerId, 16);
        std::memcpy(srb + kHaIdentifier, a->identifier, 16);
        std::memcpy(srb + kHaUnique, a->unique, 16);
        status = kSsComp;
      }
      break;
    case kScGetDevType:
      status = !a ? kSsInvalidHa : !t ? kSsNoDevice : kSsComp;
      if (t) srb[kDeviceType] = t->deviceType;
      break;
    case kScGetDiskInfo:
      status = !a ? kSsInvalidHa : !t ? kSsNoDevice : kSsComp;
      if (t) {
        srb[kDriveFlags] = t->driveFlags;
        srb[kInt13Unit] = t->int13Unit;
        srb[kHeads] = t->heads;
        srb[kSectors] = t->sectors;
      }
      break;
    case kScExecScsiCmd:
      status = ExecScsiCmd(srb);
      break;
    case kScAbortSrb:
      status = AbortSrb(srb);
      break;
    default:
      break;
  }
  if (status != kSsPending) srb[kStatus] = status;
  LeaveCriticalSection(&lock);
  return status;
}

// The test program's calls: the table to serve, and what was asked.
__declspec(dllexport) BOOL WINAPI TlxAspiDoubleLoad(const void* bytes, DWORD size) {
  Table parsed;
  if (!bytes || !Parse(static_cast<const std::uint8_t*>(bytes), size, parsed)) return FALSE;
  EnterCriticalSection(&lock);
  table = parsed;
  LeaveCriticalSection(&lock);
  return TRUE;
}

__declspec(dllexport) void WINAPI TlxAspiDoubleSetPostDelay(DWORD milliseconds) {
  InterlockedExchange(&postDelayMs, static_cast<LONG>(milliseconds));
}

__declspec(dllexport) DWORD WINAPI TlxAspiDoubleCounts(DWORD* out, DWORD count) {
  DWORD i = 0;
  for (; out && i < count && i < TLX_ASPI_COUNTS; ++i) out[i] = static_cast<DWORD>(counts[i]);
  return i;
}

}  // extern "C"
