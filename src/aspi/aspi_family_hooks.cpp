#include "aspi/aspi_family_hooks.h"

#include <optional>

#include "aspi/aspi_module.h"
#include "aspi/drive_map.h"
#include "aspi/outstanding_srbs.h"

namespace tlx {
namespace {

// Builds run under the registry lock, one at a time.
std::optional<DriveMapScope> driveMaps;

void BeginBuild() {
  driveMaps.emplace();
}

void EndBuild() {
  driveMaps.reset();
}

void CleanUp() {
  // Requests that timed out and are over by now are freed.
  TheOutstandingSrbs().Drain();
}

void LastDetach() {
  // Requests still outstanding are given up (their memory stays allocated)
  // and the module is forgotten.
  ReleaseAspiAtLastDetach();
}

}  // namespace

const FamilyHooks kAspiFamilyHooks{&BeginBuild, &EndBuild, &CleanUp, &LastDetach};

}  // namespace tlx
