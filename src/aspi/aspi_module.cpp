#include "aspi/aspi_module.h"

#include "aspi/outstanding_srbs.h"
#include "platform/platform.h"

namespace tlx {
namespace {

// Set and read under the registry lock, and at process detach.
struct SharedModule {
  win::Module module = 0;
  AspiEntryPoints entries;
};

SharedModule shared;

}  // namespace

const AspiEntryPoints& SharedAspiEntryPoints() {
  if (shared.module != 0) return shared.entries;
  platform::Platform& os = platform::Current();
  shared.module = os.LoadLibraryA(win::kAspiLibraryName);
  if (shared.module == 0) return shared.entries;
  const win::ProcAddress supportInfo = os.GetProcAddress(shared.module, "GetASPI32SupportInfo");
  const win::ProcAddress sendCommand = os.GetProcAddress(shared.module, "SendASPI32Command");
  if (supportInfo == nullptr || sendCommand == nullptr) return shared.entries;
  shared.entries.supportInfo = reinterpret_cast<win::GetAspi32SupportInfoFn>(supportInfo);
  shared.entries.sendCommand = reinterpret_cast<win::SendAspi32CommandFn>(sendCommand);
  // Adapters are found by host adapter inquiries; the count it reports is
  // not used.
  shared.entries.supportInfo();
  return shared.entries;
}

void ReleaseAspiAtLastDetach() {
  TheOutstandingSrbs().GiveUp();
  shared = SharedModule{};
}

}  // namespace tlx
