// Windows, for capture and trace: the library's code linked into the tool,
// so that a recorder installed as the platform sees every request it makes.
// Opening the client runs the process attach that the DLL entry point runs,
// with the tool's own module; closing it, the detach.
#include <windows.h>

#include <memory>

#include "library_client.h"
#include "platform/process_events.h"

namespace tlx::tool {

std::unique_ptr<LibraryClient> OpenLinkedLibrary() {
  Exports exports;
  exports.cleanUp = &CleanUpScsi;
  exports.query = {&GetScsiController, &GetScsiBus, &GetScsiDevice, &GetScsiLun, &GetScsiDisk};
  exports.queryEx = {&GetScsiControllerEx, &GetScsiBusEx, &GetScsiDeviceEx, &GetScsiLunEx,
                     &GetScsiDiskEx};
  tlx::ProcessAttach(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)));
  return std::make_unique<LibraryClient>(exports, [] { tlx::ProcessDetach(); });
}

}  // namespace tlx::tool
