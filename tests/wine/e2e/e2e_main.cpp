// The end-to-end test of tlxscan.dll on Windows NT, run under Wine against
// the port-driver double (driver/tlxdouble.c). For one machine, compiled on
// the host into DIR by tlxscan_e2e_expect, it
//   - writes the machine's registry (the hardware keys volatile, as Windows
//     keeps them) and starts the double with the first reply table,
//   - creates a hidden top-level window that receives the library's broadcast,
//   - loads tlxscan.dll, reads the whole tree with the tool's walk and checks
//     every record against what the host build reported (expect0.json), the
//     broadcasts received, what each device received and that every handle
//     the library opened was closed,
//   - with a second table (a unit that starts predicting failure, ...):
//     loads it, waits until the status cache has expired and checks again.
// For a Windows 95/98/Me machine (run with Version=win98) the ASPI manager
// double WNASPI32.DLL, loaded from the program's folder, gets its table too,
// and the double serves VWIN32's drive map.
// Afterwards, with the first table loaded again, it runs each --run COMMAND
// (tlxscan.exe capture, trace) while the doubles serve the machine; the ASPI
// double of that program finds its table through TLX_ASPI_DOUBLE_TABLE.
// Usage: tlxscan_wine_e2e DIR [--run COMMAND]... Exits 0 when everything
// matched and every command exited 0, 1 otherwise.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "double_protocol.h"
#include "json_report.h"
#include "library_client.h"
#include "tlxscan.h"
#include "tree_walk.h"

namespace {

constexpr const char* kServiceName = "tlxdouble";
constexpr const char* kWindowClass = "TlxScanWineE2E";
// Bounds two separate waits, each up to 10 s: StopDouble polling for the service to reach
// SERVICE_STOPPED, and StartDouble retrying to open the control device.
constexpr DWORD kDriverStartMs = 10000;
constexpr DWORD kCloseArrivalMs = 3000;

// Raised by each Fail call and read once at the end of main, where zero means exit status 0. Fail
// does not stop anything, so one run can report mismatches from several checks.
int failures = 0;

void Fail(const std::string& text) {
  std::printf("FAIL %s\n", text.c_str());
  ++failures;
}

// Binary mode keeps the bytes as they are, which the reply tables need and the comparison of JSON
// text relies on. When the file does not open, the result is false and `text` is left alone; main
// uses this to learn whether there is a table1.bin.
bool ReadFileText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Empty parts in the middle are kept, but a separator at the very end adds no empty last part. So
// "value\tNAME\t1\t", a value without data, gives three parts and not four, and "a\n" gives the
// same parts as "a".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// --------------------------------------------------------------------------
// The machine's registry under HKEY_LOCAL_MACHINE. What the test adds is
// removed again at the end, so machines can follow each other in one prefix.

std::vector<std::string> createdKeys;                          // in creation order
// Pairs of key path and value name. Values in keys the test created are not listed, because they
// disappear with their key.
std::vector<std::pair<std::string, std::string>> addedValues;  // in keys that were there

// Undoes what the two lists record, so it also works after WriteRegistry stopped halfway or never
// ran. Keys are deleted in reverse order of creation because RegDeleteKeyA refuses a key that
// still has subkeys, and CreateKey records parents before their children.
void RemoveRegistry() {
  for (const auto& [path, name] : addedValues) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, name.c_str());
      RegCloseKey(key);
    }
  }
  for (auto path = createdKeys.rbegin(); path != createdKeys.rend(); ++path) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path->c_str());
  }
}

// Creates a key and each missing parent, one level at a time, so that each
// created key is known and can be removed.
bool CreateKey(const std::string& path, bool isVolatile, HKEY* key, bool* created) {
  // Grows by one component at a time: A\B\C is opened as A, then A\B, then A\B\C. Only the last
  // has the length of `path`; its handle goes to the caller, who closes it, while the parents'
  // handles are closed here. The caller must pass `*key` as null, since the return value is
  // whether it was filled.
  std::string sofar;
  *created = false;
  for (const std::string& part : Split(path, '\\')) {
    sofar += (sofar.empty() ? "" : "\\") + part;
    DWORD disposition = 0;
    HKEY opened = nullptr;
    // Opens the key if it exists and creates it otherwise; `disposition` tells which. The volatile
    // option applies to every level created here, because Windows refuses a non-volatile subkey
    // under a volatile parent.
    const LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, sofar.c_str(), 0, nullptr,
                                        isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &opened, &disposition);
    if (status != ERROR_SUCCESS) {
      Fail("cannot create HKLM\\" + sofar + " (error " + std::to_string(status) + ")");
      return false;
    }
    // Keys that existed before are left off the list, so RemoveRegistry never deletes them.
    // `*created` is overwritten at each level and ends up describing the last component alone.
    if (disposition == REG_CREATED_NEW_KEY) createdKeys.push_back(sofar);
    *created = disposition == REG_CREATED_NEW_KEY;
    if (sofar.size() == path.size()) {
      *key = opened;
    } else {
      RegCloseKey(opened);
    }
  }
  return *key != nullptr;
}

// A "key" line selects the key that the "value" lines after it write to; lines of another shape
// are skipped. The first failure ends the work with false, and what was already made stays
// recorded for RemoveRegistry.
bool WriteRegistry(const std::string& text) {
  std::string keyPath;
  bool keyCreated = false;
  HKEY key = nullptr;
  for (std::string line : Split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() == 2 && f[0] == "key") {
      // The previous handle has to be closed before CreateKey replaces it, and cleared because
      // CreateKey judges success by whether `key` is non-null.
      if (key) RegCloseKey(key);
      key = nullptr;
      // HKLM\HARDWARE is rebuilt at every start of Windows: its keys are volatile.
      const bool hardware = CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, f[1].c_str(), 9,
                                           "HARDWARE\\", 9) == CSTR_EQUAL;
      keyPath = f[1];
      if (!CreateKey(keyPath, hardware, &key, &keyCreated)) return false;
    } else if (f.size() >= 3 && f[0] == "value" && key) {
      std::vector<BYTE> data;
      // A value with no data has only three fields, since Split drops the empty one at the end; it
      // is then set with a null pointer and size 0.
      const std::string hex = f.size() > 3 ? f[3] : "";
      // Two hexadecimal digits make one byte, so "0A00" becomes 0x0A, 0x00. The `i + 1` in the
      // condition keeps the pair inside the string.
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        data.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
      }
      const LONG status =
          RegSetValueExA(key, f[1].c_str(), 0, static_cast<DWORD>(std::stoul(f[2])),
                         data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()));
      if (status != ERROR_SUCCESS) {
        Fail("cannot set value " + f[1] + " (error " + std::to_string(status) + ")");
        return false;
      }
      // `keyCreated` is about the key of the latest "key" line. If that key was there before,
      // deleting keys would not remove this value, so it is recorded by itself.
      if (!keyCreated) addedValues.emplace_back(keyPath, f[1]);
    }
  }
  if (key) RegCloseKey(key);
  return true;
}

// --------------------------------------------------------------------------
// The double: its service and its control device.

// Stops the double's service, so that its devices and counters go with it.
void StopDouble(SC_HANDLE service) {
  SERVICE_STATUS status{};
  // The request fails when the service is not running, for instance; there is then nothing to wait
  // for.
  if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) return;
  // A stop request can return while the service is still stopping, so its state is polled. The
  // unsigned difference of tick counts stays right when the counter wraps: from 0xFFFFFFF0 to 0x10
  // is 32 ms.
  const DWORD start = GetTickCount();
  while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED &&
         GetTickCount() - start < kDriverStartMs) {
    Sleep(50);
  }
}

// Finds the service by name with handles of its own, for the ends of main where StartDouble's
// handles are long closed. It reports nothing when the manager or the service cannot be opened.
void StopDouble() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (service) {
    StopDouble(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

// Starts the double afresh: no device and no count of an earlier run is left.
HANDLE StartDouble() {
  // The service must already be installed; this only stops and starts it. On success the caller
  // owns the returned control handle and must close it; each INVALID_HANDLE_VALUE result comes
  // after a Fail.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) {
    Fail("OpenSCManagerA: error " + std::to_string(GetLastError()));
    return INVALID_HANDLE_VALUE;
  }
  SC_HANDLE service =
      OpenServiceA(manager, kServiceName, SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service) {
    Fail("the service " + std::string(kServiceName) + " is not installed (error " +
         std::to_string(GetLastError()) + ")");
    CloseServiceHandle(manager);
    return INVALID_HANDLE_VALUE;
  }
  // Stopping first is what resets the counters, which CompareCounts later compares with totals
  // counted from zero.
  StopDouble(service);
  if (!StartServiceA(service, 0, nullptr)) {
    Fail("StartServiceA(" + std::string(kServiceName) + "): error " +
         std::to_string(GetLastError()));
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  // A control device that opens is the sign that the double is ready, so the open is retried every
  // 50 ms. A failed start has been reported above, yet the loop still runs its course before
  // giving up.
  const DWORD start = GetTickCount();
  for (;;) {
    HANDLE control = CreateFileA(TLX_DOUBLE_CONTROL_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (control != INVALID_HANDLE_VALUE) return control;
    if (GetTickCount() - start > kDriverStartMs) break;
    Sleep(50);
  }
  Fail("the double's control device does not open (error " + std::to_string(GetLastError()) + ")");
  return INVALID_HANDLE_VALUE;
}

// The whole file goes to the driver as one input buffer. main uses this for the first table, for
// the second one between the walks, and for the first again before the commands.
bool LoadTable(HANDLE control, const std::string& path) {
  std::string table;
  if (!ReadFileText(path, table)) {
    Fail("cannot read " + path);
    return false;
  }
  DWORD returned = 0;
  if (!DeviceIoControl(control, TLX_DOUBLE_IOCTL_LOAD_TABLE, table.data(),
                       static_cast<DWORD>(table.size()), nullptr, 0, &returned, nullptr)) {
    Fail("the double refused " + path + " (error " + std::to_string(GetLastError()) + ")");
    return false;
  }
  return true;
}

using Counts = std::map<std::string, std::array<std::uint32_t, TLX_DOUBLE_COUNTS>>;

Counts ReadCounts(HANDLE control) {
  // Room for the largest number of devices, so one request fetches every record; `returned` then
  // tells how many bytes of it are filled. If the request fails, the map comes back empty, which
  // SettledCounts takes as settled, so it does not keep retrying.
  std::vector<BYTE> out(TLX_DOUBLE_MAX_DEVICES * TLX_DOUBLE_COUNTER_RECORD_SIZE);
  DWORD returned = 0;
  Counts counts;
  if (!DeviceIoControl(control, TLX_DOUBLE_IOCTL_GET_COUNTERS, nullptr, 0, out.data(),
                       static_cast<DWORD>(out.size()), &returned, nullptr)) {
    Fail("the double's counters: error " + std::to_string(GetLastError()));
    return counts;
  }
  for (DWORD at = 0; at + TLX_DOUBLE_COUNTER_RECORD_SIZE <= returned;
       at += TLX_DOUBLE_COUNTER_RECORD_SIZE) {
    std::string name(reinterpret_cast<const char*>(out.data() + at), TLX_DOUBLE_NAME_SIZE);
    // The name field has a fixed size and is cut at its first NUL. A name that fills the field has
    // no NUL and is kept whole.
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    auto& c = counts[name];
    for (int i = 0; i < TLX_DOUBLE_COUNTS; ++i) {
      const BYTE* w = out.data() + at + TLX_DOUBLE_NAME_SIZE + 4 * i;
      // The counters are little-endian: bytes 01 02 00 00 give 1 + 2 * 256 = 513. The top byte is
      // made unsigned before the shift because shifting it as an int could reach the sign bit.
      c[i] = w[0] | (w[1] << 8) | (w[2] << 16) | (static_cast<std::uint32_t>(w[3]) << 24);
    }
  }
  return counts;
}

// Wine delivers a close to the driver after CloseHandle has returned: wait
// until every open has its close, or report the handles left open.
Counts SettledCounts(HANDLE control) {
  const DWORD start = GetTickCount();
  for (;;) {
    Counts counts = ReadCounts(control);
    bool settled = true;
    for (const auto& [name, c] : counts) {
      settled = settled && c[TLX_DOUBLE_COUNT_CREATE] == c[TLX_DOUBLE_COUNT_CLOSE];
    }
    // Both ways out share the loop below: when all is settled it finds nothing to report, and
    // after the time limit it names each device whose opens and closes still differ.
    if (settled || GetTickCount() - start > kCloseArrivalMs) {
      for (const auto& [name, c] : counts) {
        if (c[TLX_DOUBLE_COUNT_CREATE] != c[TLX_DOUBLE_COUNT_CLOSE]) {
          Fail("\\\\.\\" + name + ": " + std::to_string(c[TLX_DOUBLE_COUNT_CREATE]) +
               " opens but " + std::to_string(c[TLX_DOUBLE_COUNT_CLOSE]) + " closes");
        }
      }
      return counts;
    }
    Sleep(20);
  }
}

// --------------------------------------------------------------------------
// The broadcast receiver.

std::vector<std::string> received;
// Zero until CreateReceiver has registered the message. The window procedure tests for that,
// because 0 is itself a valid message number (WM_NULL).
UINT deviceInfoMessage = 0;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (deviceInfoMessage != 0 && message == deviceInfoMessage) {
    // The text form must match the "WPARAM,LPARAM" items of expect.txt, as main compares strings.
    // WPARAM is printed unsigned and LPARAM signed, so 5 and -1 give "5,-1".
    received.push_back(std::to_string(static_cast<std::uintptr_t>(wParam)) + "," +
                       std::to_string(static_cast<std::intptr_t>(lParam)));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateReceiver() {
  // Windows hands out the same number for the same string throughout the session, which lets the
  // library and this window agree on the message without sharing a constant number.
  deviceInfoMessage = RegisterWindowMessageA(TLXSCAN_DEVICE_INFO_MESSAGE);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &WindowProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
  // Top-level and never shown: what is broadcast to all top-level windows reaches it.
  HWND window = CreateWindowExA(0, kWindowClass, "tlxscan e2e", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (!window) Fail("CreateWindowExA: error " + std::to_string(GetLastError()));
  return window;
}

std::vector<std::string> TakeBroadcasts() {
  // Posted messages are in this thread's queue once PostMessageA returned.
  MSG message;
  // PeekMessageA sees only messages for windows of the calling thread, so this must run on the
  // thread that called CreateReceiver. Dispatching them is what makes WindowProcedure fill
  // `received`.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  std::vector<std::string> taken;
  // The swap empties `received`, so the next walk starts with no broadcasts of the one before.
  taken.swap(received);
  return taken;
}

// --------------------------------------------------------------------------
// The expectations.

struct Expectation {
  bool win9x = false;
  // Real seconds to sleep before the second walk; 0 when there is none.
  unsigned waitSeconds = 0;
  // When false, request counts are compared only as none or some, because short cache lives can
  // make the library ask again within one walk.
  bool exact = true;
  // The maps are keyed by walk number, 0 or 1. Broadcasts are those of that walk alone, while the
  // device, ASPI and wait counts are running totals: those of walk 1 include walk 0.
  std::map<int, std::vector<std::string>> broadcasts;
  std::map<int, Counts> counts;
  std::map<int, std::vector<std::uint32_t>> aspi;
  std::map<int, std::pair<std::uint32_t, std::uint32_t>> waits;  // all, timed out
};

// A line is recognised by its first word together with its number of fields; others, such as
// "drives", are passed over and the defaults above stay. A number that does not parse throws from
// the std::sto functions.
Expectation ReadExpectation(const std::string& text) {
  Expectation e;
  for (std::string line : Split(text, '\n')) {
    const std::vector<std::string> f = Split(line, ' ');
    if (f.size() == 2 && f[0] == "family") e.win9x = f[1] == "win9x";
    if (f.size() == 2 + TLX_ASPI_COUNTS && f[0] == "aspi") {
      for (int i = 0; i < TLX_ASPI_COUNTS; ++i) {
        e.aspi[std::stoi(f[1])].push_back(static_cast<std::uint32_t>(std::stoul(f[2 + i])));
      }
    }
    if (f.size() == 4 && f[0] == "waits") {
      e.waits[std::stoi(f[1])] = {static_cast<std::uint32_t>(std::stoul(f[2])),
                                  static_cast<std::uint32_t>(std::stoul(f[3]))};
    }
    if (f.size() == 2 && f[0] == "wait") e.waitSeconds = static_cast<unsigned>(std::stoul(f[1]));
    if (f.size() == 2 && f[0] == "exact") e.exact = f[1] == "1";
    // Two fields are enough: "broadcasts 0" with nothing after it stores an empty list, meaning
    // that none are expected.
    if (f.size() >= 2 && f[0] == "broadcasts") {
      e.broadcasts[std::stoi(f[1])].assign(f.begin() + 2, f.end());
    }
    if (f.size() == 3 + TLX_DOUBLE_COUNTS && f[0] == "count") {
      auto& c = e.counts[std::stoi(f[1])][f[2]];
      for (int i = 0; i < TLX_DOUBLE_COUNTS; ++i)
        c[i] = static_cast<std::uint32_t>(std::stoul(f[3 + i]));
    }
  }
  return e;
}

void CompareRecords(const std::string& what, const std::string& expected,
                    const std::string& actual) {
  if (expected == actual) return;
  const std::vector<std::string> e = Split(expected, '\n');
  const std::vector<std::string> a = Split(actual, '\n');
  // Lines are matched by position, so one extra line makes those after it differ as well; the
  // limit of 20 keeps such a case readable.
  int shown = 0;
  for (std::size_t i = 0; i < std::max(e.size(), a.size()) && shown < 20; ++i) {
    const std::string x = i < e.size() ? e[i] : "(none)";
    const std::string y = i < a.size() ? a[i] : "(none)";
    if (x == y) continue;
    Fail(what + " line " + std::to_string(i + 1) + ": host `" + x + "`, Wine `" + y + "`");
    ++shown;
  }
  // Reached when the texts differ but no line does, for example when only one of them ends in a
  // newline, which Split does not show.
  if (shown == 0) Fail(what + ": the documents differ");
}

// Indexed by the TLX_DOUBLE_COUNT_ numbers, so the order here must follow them.
const char* kCountNames[TLX_DOUBLE_COUNTS] = {"opens",
                                              "closes",
                                              "inquiry-data requests",
                                              "capability requests",
                                              "pass-throughs",
                                              "direct pass-throughs",
                                              "geometry requests",
                                              "other requests"};

void CompareCounts(int phase, bool exact, const Counts& expected, const Counts& actual) {
  static const std::array<std::uint32_t, TLX_DOUBLE_COUNTS> none{};
  for (const auto& [name, c] : actual) {
    const auto found = expected.find(name);
    // A device the host has no line for is held against zeros, so any request it received is
    // reported.
    const auto& want = found == expected.end() ? none : found->second;
    for (int i = 0; i < TLX_DOUBLE_COUNTS; ++i) {
      // Without `exact`, 3 against 5 passes but 0 against 5 does not.
      const bool same = exact ? c[i] == want[i] : (c[i] > 0) == (want[i] > 0);
      if (!same) {
        Fail("walk " + std::to_string(phase) + ": \\\\.\\" + name + " received " +
             std::to_string(c[i]) + " " + kCountNames[i] + ", the host's simulator " +
             std::to_string(want[i]));
      }
    }
  }
}

// --------------------------------------------------------------------------
// The library's waits. An ASPI request that the manager completes from its
// own thread is waited for with WaitForSingleObject; a completion routine
// that fails to release the semaphore shows only as a wait that runs out.
// The test program takes the entry in tlxscan.dll's import table, so that
// every wait the library makes is counted, with the time-outs among them.

using WaitFunction = DWORD(WINAPI*)(HANDLE, DWORD);
WaitFunction realWait = nullptr;
// Running totals since CountLibraryWaits; they are not reset between walks, just as the "waits"
// lines are cumulative.
volatile LONG waits = 0;
volatile LONG waitsTimedOut = 0;

// Stands in for WaitForSingleObject and passes arguments and result through unchanged, so the
// library behaves as it would without the counting.
DWORD WINAPI CountedWait(HANDLE handle, DWORD milliseconds) {
  const DWORD result = realWait(handle, milliseconds);
  InterlockedIncrement(&waits);
  if (result == WAIT_TIMEOUT) InterlockedIncrement(&waitsTimedOut);
  return result;
}

// Needs tlxscan.dll to be loaded and should run before the first walk, or earlier waits go
// uncounted. Only this module's import slot is changed, so the test program's own wait in
// RunCommand does not count. The result is false when the module, its import directory or the
// imported name is not found, or the slot cannot be made writable.
bool CountLibraryWaits() {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA("tlxscan.dll"));
  if (!base) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return false;
  // The addresses in the headers are offsets from the load address, hence `base +` throughout. The
  // descriptor array ends with one whose Name is zero.
  for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       import->Name != 0; ++import) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), "KERNEL32.dll") != 0) {
      continue;
    }
    // Once the DLL is loaded, the slots of FirstThunk hold function addresses, while
    // OriginalFirstThunk still leads to the names. Both arrays have the same order, so they are
    // stepped together: entry n names the function in slot n.
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name to compare, and its value is not an offset to one.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), "WaitForSingleObject") != 0) {
        continue;
      }
      DWORD old = 0;
      // The import slots may lie in read-only memory after loading, so the page is opened for this
      // one write and its old protection put back.
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
        return false;
      }
      // The real address must be kept before the slot is changed, since CountedWait calls through
      // `realWait`.
      realWait = reinterpret_cast<WaitFunction>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&CountedWait);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return true;
    }
  }
  return false;
}

// --------------------------------------------------------------------------
// The ASPI manager double, WNASPI32.DLL in the program's folder.

using AspiLoadFunction = BOOL(WINAPI*)(const void*, DWORD);
using AspiCountsFunction = DWORD(WINAPI*)(DWORD*, DWORD);

// Loaded by the first LoadAspiTable and kept to the end, so that a second table goes to the same
// module and CompareAspiCounts reads its counters.
HMODULE aspiDouble = nullptr;

bool LoadAspiTable(const std::string& path) {
  std::string table;
  if (!ReadFileText(path, table)) {
    Fail("cannot read " + path);
    return false;
  }
  if (!aspiDouble) aspiDouble = LoadLibraryA("WNASPI32.DLL");
  // The step through `void (*)()` avoids the GCC warning about casting between unlike function
  // types. A different WNASPI32.DLL has no TlxAspiDoubleLoad, so `load` stays null and the message
  // below says so.
  const auto load = aspiDouble ? reinterpret_cast<AspiLoadFunction>(reinterpret_cast<void (*)()>(
                                     GetProcAddress(aspiDouble, "TlxAspiDoubleLoad")))
                               : nullptr;
  if (!load) {
    Fail("WNASPI32.DLL is not the ASPI manager double (run with WINEDLLOVERRIDES=wnaspi32=n)");
    return false;
  }
  if (!load(table.data(), static_cast<DWORD>(table.size()))) {
    Fail("the ASPI manager double refused " + path);
    return false;
  }
  return true;
}

const char* kAspiCountNames[TLX_ASPI_COUNTS] = {"GetASPI32SupportInfo calls",
                                                "SC_HA_INQUIRY",
                                                "SC_GET_DEV_TYPE",
                                                "SC_EXEC_SCSI_CMD",
                                                "SC_ABORT_SRB",
                                                "SC_RESET_DEV",
                                                "SC_SET_HA_PARMS",
                                                "SC_GET_DISK_INFO",
                                                "other commands",
                                                "completion routines called"};

// An empty `expected`, for a walk without an "aspi" line, compares nothing.
void CompareAspiCounts(int phase, bool exact, const std::vector<std::uint32_t>& expected) {
  const auto counts = aspiDouble
                          ? reinterpret_cast<AspiCountsFunction>(reinterpret_cast<void (*)()>(
                                GetProcAddress(aspiDouble, "TlxAspiDoubleCounts")))
                          : nullptr;
  std::array<DWORD, TLX_ASPI_COUNTS> actual{};
  if (counts) counts(actual.data(), TLX_ASPI_COUNTS);
  // The simulator does not log the completion routines it calls.
  for (int i = 0; i < TLX_ASPI_COUNT_POST_PROC && i < static_cast<int>(expected.size()); ++i) {
    const bool same = exact ? actual[i] == expected[i] : (actual[i] > 0) == (expected[i] > 0);
    if (!same) {
      Fail("walk " + std::to_string(phase) + ": the ASPI manager received " +
           std::to_string(actual[i]) + " " + kAspiCountNames[i] + ", the host's simulator " +
           std::to_string(expected[i]));
    }
  }
}

// Runs `command` in the current folder and waits for it; its exit status.
void RunCommand(const std::string& command) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessA takes the command line as a pointer to writable characters, so the command is
  // copied and closed with a NUL.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    Fail("cannot run " + command + " (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  // Stays 1 for a command that is ended after the 120 s, so the summary line does not show it as a
  // success.
  DWORD status = 1;
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    Fail(command + " did not end within 120 s");
  } else {
    GetExitCodeProcess(process.hProcess, &status);
    if (status != 0) Fail(command + " exited with status " + std::to_string(status));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("run  %s: status %lu\n", command.c_str(), static_cast<unsigned long>(status));
}

// The host wrote expect0.json and expect1.json through these same calls, which is why the two
// texts can be compared directly.
std::string Walk(tlx::tool::LibraryClient& library) {
  std::ostringstream out;
  tlx::tool::WriteJson(tlx::tool::InventoryJson(tlx::tool::WalkTree(library)), out);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> commands;
  for (int i = 2; i + 1 < argc && std::string(argv[i]) == "--run"; i += 2) {
    commands.push_back(argv[i + 1]);
  }
  // Each command takes two arguments, so DIR with two commands makes argc 6. A stray argument, or
  // --run with nothing after it, breaks the sum and leads to the usage text.
  if (argc < 2 || argc != 2 + 2 * static_cast<int>(commands.size())) {
    std::printf("usage: tlxscan_wine_e2e DIR [--run COMMAND]...\n");
    return 64;
  }
  const std::string dir = argv[1];
  std::string registry, expectText;
  if (!ReadFileText(dir + "/registry.txt", registry) ||
      !ReadFileText(dir + "/expect.txt", expectText)) {
    std::printf("FAIL %s holds no compiled machine\n", dir.c_str());
    return 1;
  }
  const Expectation expectation = ReadExpectation(expectText);

  HANDLE control = StartDouble();
  // The steps stop at the first one that fails. All of them come before the library is loaded, so
  // it finds the registry and the devices complete.
  const bool ready = control != INVALID_HANDLE_VALUE && WriteRegistry(registry) &&
                     LoadTable(control, dir + "/table0.bin") &&
                     (!expectation.win9x || LoadAspiTable(dir + "/aspi0.bin"));
  if (!ready) {
    // Undoes whatever part of the set-up was reached; the control handle is closed before the
    // service is asked to stop.
    RemoveRegistry();
    if (control != INVALID_HANDLE_VALUE) CloseHandle(control);
    StopDouble();
    return 1;
  }
  // The window must exist before the first walk, or the broadcasts of that walk would have no
  // receiver.
  CreateReceiver();

  std::string error;
  std::unique_ptr<tlx::tool::LibraryClient> library = tlx::tool::OpenLibrary(&error);
  if (!library) Fail(error);
  // WaitForSingleObject is imported only by the Windows 95/98/Me side.
  const bool waitsCounted = library && CountLibraryWaits();
  if (library && expectation.win9x && !waitsCounted) {
    Fail("WaitForSingleObject is not in the import table of tlxscan.dll");
  }
  std::string table1;
  // The presence of table1.bin alone decides whether there is a second walk; LoadTable reads the
  // file again when its turn comes.
  const bool second = ReadFileText(dir + "/table1.bin", table1);
  for (int phase = 0; library && phase < (second ? 2 : 1); ++phase) {
    if (phase == 1) {
      // The tables change while the library stays loaded, so its caches from walk 0 are still in
      // place and the second walk shows that it renews them.
      if (!LoadTable(control, dir + "/table1.bin")) break;
      if (expectation.win9x && !LoadAspiTable(dir + "/aspi1.bin")) break;
      // The host sets waitSeconds to the status cache life plus one: a life of 5 s gives 6, a
      // sleep of 6100 ms. A walk made sooner could still be answered from the cache.
      Sleep(expectation.waitSeconds * 1000 + 100);
    }
    std::string expected;
    const std::string name = "expect" + std::to_string(phase) + ".json";
    if (!ReadFileText(dir + "/" + name, expected)) {
      Fail("cannot read " + name);
      break;
    }
    const std::string actual = Walk(*library);
    std::ofstream(dir + "/actual" + std::to_string(phase) + ".json", std::ios::binary) << actual;
    CompareRecords("walk " + std::to_string(phase), expected, actual);

    const std::vector<std::string> broadcasts = TakeBroadcasts();
    const auto wanted = expectation.broadcasts.find(phase);
    const std::vector<std::string> none;
    const std::vector<std::string>& want =
        wanted == expectation.broadcasts.end() ? none : wanted->second;
    // Order and content count as well as number, so the two figures in the message can be equal
    // although the lists differ.
    if (broadcasts != want) {
      Fail("walk " + std::to_string(phase) + ": " + std::to_string(broadcasts.size()) +
           " broadcasts received, the host's simulator saw " + std::to_string(want.size()) +
           " posted");
    }
    const auto counts = expectation.counts.find(phase);
    // A walk without "count" lines gets an empty map, so every device is held against zeros.
    CompareCounts(phase, expectation.exact,
                  counts == expectation.counts.end() ? Counts{} : counts->second,
                  SettledCounts(control));
    if (waitsCounted) {
      const auto waitsWanted = expectation.waits.find(phase);
      const auto waitsExpected = waitsWanted == expectation.waits.end()
                                     ? std::pair<std::uint32_t, std::uint32_t>{}
                                     : waitsWanted->second;
      const auto all = static_cast<std::uint32_t>(waits);
      const auto timedOut = static_cast<std::uint32_t>(waitsTimedOut);
      const bool same =
          expectation.exact ? all == waitsExpected.first : (all > 0) == (waitsExpected.first > 0);
      // The number of time-outs must match even when `exact` is off; only the total is then
      // reduced to none or some.
      if (!same || timedOut != waitsExpected.second) {
        Fail("walk " + std::to_string(phase) + ": the library waited " + std::to_string(all) +
             " times, " + std::to_string(timedOut) + " of them until the time-out; on the host's " +
             "simulator " + std::to_string(waitsExpected.first) + " and " +
             std::to_string(waitsExpected.second));
      }
    }
    if (expectation.win9x) {
      const auto aspi = expectation.aspi.find(phase);
      CompareAspiCounts(
          phase, expectation.exact,
          aspi == expectation.aspi.end() ? std::vector<std::uint32_t>{} : aspi->second);
    }
    std::printf("walk %d: %zu bytes of records, %zu broadcasts\n", phase, actual.size(),
                broadcasts.size());
  }
  library.reset();
  // The second walk may have left the later table in the double, so the first is loaded again. If
  // that fails, the commands are skipped and the failure counts.
  if (!commands.empty() && LoadTable(control, dir + "/table0.bin")) {
    if (expectation.win9x) {
      // Each command is a process with its own copy of the ASPI double, out of reach of
      // LoadAspiTable. CreateProcessA is given no environment block, so the child inherits this
      // variable; a relative DIR still works because the child starts in the same folder.
      SetEnvironmentVariableA("TLX_ASPI_DOUBLE_TABLE", (dir + "/aspi0.bin").c_str());
    }
    for (const std::string& command : commands) RunCommand(command);
  }
  CloseHandle(control);
  StopDouble();
  RemoveRegistry();
  // The "ok" format uses only the first argument; printf ignores the surplus one.
  std::printf(failures == 0 ? "ok   %s\n" : "FAIL %s: %d mismatches\n", dir.c_str(), failures);
  return failures == 0 ? 0 : 1;
}
