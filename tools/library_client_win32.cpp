// Windows: tlxscan.dll is loaded by name, as every client loads it, so the
// search starts in the program's own folder. The exports are resolved by
// their undecorated names; unloading the DLL runs its process detach.
#include <windows.h>

#include <memory>

#include "library_client.h"

namespace tlx::tool {
namespace {

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& function, std::string* error) {
  const FARPROC address = GetProcAddress(module, name);
  if (!address) {
    if (error && error->empty()) {
      *error = std::string("tlxscan.dll does not export ") + name +
               "; it is not a tlxscan library, or another DLL of that name comes first on "
               "the search path";
    }
    return false;
  }
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
  return true;
}

}  // namespace

std::unique_ptr<LibraryClient> OpenLibrary(std::string* error) {
  HMODULE module = LoadLibraryA("tlxscan.dll");
  if (!module) {
    if (error) {
      *error = "cannot load tlxscan.dll (Windows error " + std::to_string(GetLastError()) +
               "); put it in the folder of tlxscan.exe";
    }
    return nullptr;
  }
  Exports exports;
  bool ok = Resolve(module, "CleanUpScsi", exports.cleanUp, error);
  const char* names[] = {"GetScsiController", "GetScsiBus", "GetScsiDevice", "GetScsiLun",
                         "GetScsiDisk"};
  for (std::size_t i = 0; i < exports.query.size(); ++i) {
    ok = Resolve(module, names[i], exports.query[i], error) && ok;
    ok = Resolve(module, (std::string(names[i]) + "Ex").c_str(), exports.queryEx[i], error) && ok;
  }
  if (!ok) {
    FreeLibrary(module);
    return nullptr;
  }
  return std::make_unique<LibraryClient>(exports, [module] { FreeLibrary(module); });
}

}  // namespace tlx::tool
