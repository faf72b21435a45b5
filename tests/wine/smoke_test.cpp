// Loads tlxscan.dll the way a client does and checks its export table and the
// answers it gives on a machine without SCSI port devices.
//
// Every export must resolve by name and by ordinal to the same address;
// CleanUpScsi must be callable at once; every query must refuse a null key
// (status 1) and find nothing for key bytes 0 (status 10), leaving the record
// untouched both times. The library is then unloaded and loaded again, so the
// last detach and a fresh attach run as well. Exits 0 when all holds, 1 with a
// line per mismatch otherwise.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "tlxscan.h"

namespace {

using CleanUpFunction = void(TLXSCAN_CALL*)();
using QueryFunction = std::uint32_t(TLXSCAN_CALL*)(std::uint8_t*, const std::uint8_t*,
                                                   std::uint32_t, std::uint32_t);
using QueryExFunction = std::uint32_t(TLXSCAN_CALL*)(std::uint8_t*, const std::uint8_t*,
                                                     std::uint32_t, std::uint32_t, std::uint32_t);

// GetProcAddress gives every entry point one type; the export table says which it has.
template <typename Function>
Function As(FARPROC address) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

enum class Kind { kCleanUp, kQuery, kQueryEx };

struct Export {
  const char* name;
  int ordinal;
  Kind kind;
  std::uint32_t recordSize;  // queries only
};

constexpr Export kExports[] = {
    {"CleanUpScsi", TLXSCAN_ORDINAL_CLEAN_UP_SCSI, Kind::kCleanUp, 0},
    {"GetScsiBus", TLXSCAN_ORDINAL_GET_SCSI_BUS, Kind::kQuery, TLXSCAN_BUS_RECORD_SIZE},
    {"GetScsiBusEx", TLXSCAN_ORDINAL_GET_SCSI_BUS_EX, Kind::kQueryEx, TLXSCAN_BUS_RECORD_SIZE},
    {"GetScsiController", TLXSCAN_ORDINAL_GET_SCSI_CONTROLLER, Kind::kQuery,
     TLXSCAN_CONTROLLER_RECORD_SIZE},
    {"GetScsiControllerEx", TLXSCAN_ORDINAL_GET_SCSI_CONTROLLER_EX, Kind::kQueryEx,
     TLXSCAN_CONTROLLER_RECORD_SIZE},
    {"GetScsiDevice", TLXSCAN_ORDINAL_GET_SCSI_DEVICE, Kind::kQuery, TLXSCAN_DEVICE_RECORD_SIZE},
    {"GetScsiDeviceEx", TLXSCAN_ORDINAL_GET_SCSI_DEVICE_EX, Kind::kQueryEx,
     TLXSCAN_DEVICE_RECORD_SIZE},
    {"GetScsiDisk", TLXSCAN_ORDINAL_GET_SCSI_DISK, Kind::kQuery, TLXSCAN_DISK_RECORD_SIZE},
    {"GetScsiDiskEx", TLXSCAN_ORDINAL_GET_SCSI_DISK_EX, Kind::kQueryEx, TLXSCAN_DISK_RECORD_SIZE},
    {"GetScsiLun", TLXSCAN_ORDINAL_GET_SCSI_LUN, Kind::kQuery, TLXSCAN_LUN_RECORD_SIZE},
    {"GetScsiLunEx", TLXSCAN_ORDINAL_GET_SCSI_LUN_EX, Kind::kQueryEx, TLXSCAN_LUN_RECORD_SIZE},
};

constexpr std::size_t kExportCount = std::size(kExports);
using Addresses = std::array<FARPROC, kExportCount>;

// Selectors for the Ex queries: SCSI controllers, IDE channels, all controllers.
constexpr std::uint32_t kSelectors[] = {0, 1, 2};

constexpr std::uint8_t kCanary = 0xA5;

int failures = 0;

// Asks for the whole record; four key bytes are enough for every layer.
std::uint32_t Call(const Export& entry, FARPROC address, const std::uint8_t* key,
                   std::uint8_t* record, std::uint32_t selector) {
  if (entry.kind == Kind::kQuery) {
    return As<QueryFunction>(address)(record, key, 0, entry.recordSize);
  }
  return As<QueryExFunction>(address)(record, key, 0, entry.recordSize, selector);
}

void CheckQuery(const Export& entry, FARPROC address, const std::uint8_t* key,
                std::uint32_t selector, std::uint32_t expected, const char* what) {
  std::vector<std::uint8_t> record(entry.recordSize, kCanary);
  const std::uint32_t status = Call(entry, address, key, record.data(), selector);
  if (status != expected) {
    std::printf("FAIL %s, %s, selector %u: status %u, expected %u\n", entry.name, what,
                static_cast<unsigned>(selector), static_cast<unsigned>(status),
                static_cast<unsigned>(expected));
    ++failures;
  }
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (record[i] != kCanary) {
      std::printf("FAIL %s, %s, selector %u: record byte %u written\n", entry.name, what,
                  static_cast<unsigned>(selector), static_cast<unsigned>(i));
      ++failures;
      break;
    }
  }
}

// Resolves every export by name and by ordinal; false when either is missing
// or the two give different addresses.
bool Resolve(HMODULE module, Addresses& addresses) {
  bool ok = true;
  for (std::size_t i = 0; i < kExportCount; ++i) {
    const Export& entry = kExports[i];
    const FARPROC byName = GetProcAddress(module, entry.name);
    const FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal));
    if (!byName) {
      std::printf("FAIL %s: not exported by name\n", entry.name);
      ok = false;
    }
    if (!byOrdinal) {
      std::printf("FAIL %s: ordinal %d not exported\n", entry.name, entry.ordinal);
      ok = false;
    }
    if (byName && byOrdinal && byName != byOrdinal) {
      std::printf("FAIL %s: the name and ordinal %d resolve to different addresses\n", entry.name,
                  entry.ordinal);
      ok = false;
    }
    addresses[i] = byName;
  }
  if (!ok) ++failures;
  return ok;
}

void RunQueries(const Addresses& addresses) {
  const std::uint8_t zeroKey[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < kExportCount; ++i) {
    const Export& entry = kExports[i];
    if (entry.kind == Kind::kCleanUp) {
      As<CleanUpFunction>(addresses[i])();
      continue;
    }
    for (const std::uint32_t selector : kSelectors) {
      CheckQuery(entry, addresses[i], nullptr, selector, TLXSCAN_QUERY_BAD_REQUEST, "null key");
      CheckQuery(entry, addresses[i], zeroKey, selector, TLXSCAN_QUERY_NOT_FOUND, "key bytes 0");
      if (entry.kind == Kind::kQuery) break;  // no selector argument
    }
  }
}

}  // namespace

int main() {
  for (int load = 1; load <= 2; ++load) {
    HMODULE module = LoadLibraryA("tlxscan.dll");
    if (!module) {
      std::printf("FAIL LoadLibraryA(\"tlxscan.dll\"): error %lu\n", GetLastError());
      return 1;
    }
    Addresses addresses{};
    if (Resolve(module, addresses)) RunQueries(addresses);
    if (!FreeLibrary(module)) {
      std::printf("FAIL FreeLibrary: error %lu\n", GetLastError());
      ++failures;
    }
    if (failures != 0) break;
    std::printf("load %d: %u exports resolved by name and ordinal, queries answered\n", load,
                static_cast<unsigned>(kExportCount));
  }
  if (failures != 0) {
    std::printf("tlxscan.dll smoke test FAILED (%d)\n", failures);
    return 1;
  }
  std::printf("tlxscan.dll smoke test passed\n");
  return 0;
}
