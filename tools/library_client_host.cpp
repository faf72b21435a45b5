// Host builds: the library is linked into the tool. Opening the client is the
// process attach, closing it the detach, which releases the tree.
#include <memory>

#include "library_client.h"

namespace tlx::tool {

std::unique_ptr<LibraryClient> OpenLibrary(std::string* /*error*/) {
  Exports exports;
  exports.cleanUp = &CleanUpScsi;
  exports.query = {&GetScsiController, &GetScsiBus, &GetScsiDevice, &GetScsiLun, &GetScsiDisk};
  exports.queryEx = {&GetScsiControllerEx, &GetScsiBusEx, &GetScsiDeviceEx, &GetScsiLunEx,
                     &GetScsiDiskEx};
  TlxScanProcessAttach();
  return std::make_unique<LibraryClient>(exports, [] { TlxScanProcessDetach(); });
}

}  // namespace tlx::tool
