// Windows: tlxscan.dll is loaded from the folder of tlxscan.exe by its full
// path, never by name: a search by name would also look in the current folder
// and on PATH, where anyone who can write a file could plant a DLL of that
// name in an elevated program. The exports are resolved by their undecorated
// names; unloading the DLL runs its process detach.
#include <windows.h>

#include <memory>
#include <vector>

#include "library_client.h"

namespace tlx::tool {
namespace {

constexpr DWORD kLongestPath = 32768;  // the longest path Windows has
constexpr const char* kBits = sizeof(void*) == 8 ? "64-bit" : "32-bit";

// The folder of the running program, with its final separator; empty when
// Windows cannot say.
std::string ProgramFolder() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return {};
    // A path that filled the buffer may have been cut short.
    if (length < size) {
      const std::string program(path.data(), length);
      const std::size_t separator = program.find_last_of("\\/");
      return separator == std::string::npos ? std::string() : program.substr(0, separator + 1);
    }
    if (size >= kLongestPath) return {};
    path.resize(size * 2);
  }
}

// The folder as a message names it: without its final separator, but "C:\".
std::string Shown(const std::string& folder) {
  if (folder.size() <= 3) return folder;
  return folder.substr(0, folder.size() - 1);
}

bool IsWrongFormat(DWORD error) {
  switch (error) {
    case ERROR_BAD_FORMAT:                 // Windows 95/98/Me
    case ERROR_INVALID_EXE_SIGNATURE:      // not a PE file
    case ERROR_BAD_EXE_FORMAT:             // another architecture, or no executable at all
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:  // another machine type
      return true;
    default:
      return false;
  }
}

std::string LoadProblem(const std::string& folder, DWORD error) {
  const std::string code = " (Windows error " + std::to_string(error) + ")";
  if (IsWrongFormat(error)) {
    return "tlxscan.dll in " + Shown(folder) + " is not a " + kBits + " DLL" + code + "; put the " +
           kBits + " tlxscan.dll there";
  }
  const std::string path = folder + "tlxscan.dll";
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return "cannot load tlxscan.dll: there is none in " + Shown(folder) + code + "; put the " +
           kBits + " tlxscan.dll beside tlxscan.exe";
  }
  if (error == ERROR_MOD_NOT_FOUND) {
    return "cannot load tlxscan.dll in " + Shown(folder) + code + ": a DLL it imports is missing";
  }
  return "cannot load tlxscan.dll in " + Shown(folder) + code;
}

template <typename Function>
bool Resolve(HMODULE module, const std::string& folder, const char* name, Function& function,
             std::string* error) {
  const FARPROC address = GetProcAddress(module, name);
  if (!address) {
    if (error && error->empty()) {
      *error = "tlxscan.dll in " + Shown(folder) + " does not export " + name +
               "; it is not a tlxscan library";
    }
    return false;
  }
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
  return true;
}

}  // namespace

std::unique_ptr<LibraryClient> OpenLibrary(std::string* error) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    if (error) {
      *error = "cannot load tlxscan.dll: the folder of tlxscan.exe is unknown (Windows error " +
               std::to_string(GetLastError()) + ")";
    }
    return nullptr;
  }
  // A full path loads that file and no other. The DLL imports only system
  // DLLs, whose search starts in this same folder.
  const std::string path = folder + "tlxscan.dll";
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    const DWORD problem = GetLastError();
    if (error) *error = LoadProblem(folder, problem);
    return nullptr;
  }
  Exports exports;
  bool ok = Resolve(module, folder, "CleanUpScsi", exports.cleanUp, error);
  const char* names[] = {"GetScsiController", "GetScsiBus", "GetScsiDevice", "GetScsiLun",
                         "GetScsiDisk"};
  for (std::size_t i = 0; i < exports.query.size(); ++i) {
    ok = Resolve(module, folder, names[i], exports.query[i], error) && ok;
    ok = Resolve(module, folder, (std::string(names[i]) + "Ex").c_str(), exports.queryEx[i],
                 error) &&
         ok;
  }
  if (!ok) {
    FreeLibrary(module);
    return nullptr;
  }
  return std::make_unique<LibraryClient>(exports, [module] { FreeLibrary(module); });
}

}  // namespace tlx::tool
