#include "frame/controller_registry.h"

#include <memory>
#include <new>

#include "common/controller_numbers.h"
#include "families/family_table.h"
#include "platform/platform.h"
#include "tlxscan.h"

namespace tlx {
namespace {

ControllerRegistry registry;

}  // namespace

ControllerRegistry& TheControllerRegistry() {
  return registry;
}

std::uint32_t BuildControllerRegistry() {
  registry.DeviceInfoMessage =
      platform::Current().RegisterWindowMessageA(TLXSCAN_DEVICE_INFO_MESSAGE);
  if (registry.DeviceInfoMessage == 0) return 0;

  // The nodes of the whole build share what their family learns on the way.
  const FamilyBuildScope familyBuild;
  // The controllers and their index are built aside and taken over together,
  // so that the registry never holds one without the other: a build that
  // fails on the way leaves it empty and not built.
  NodeList<CScsiController> controllers;
  for (unsigned port = 0; port < kPortNumberCount; ++port) {
    try {
      // The whole discovery of the controller and its subtree runs in here.
      std::unique_ptr<CScsiController> controller(
          new (std::nothrow) CScsiController(static_cast<std::uint8_t>(port)));
      if (!controller) break;
      if (!controller->IsPresent()) {
        controller->Destroy();
        break;
      }
      controllers.push_back(std::move(controller));
    } catch (const std::bad_alloc&) {
      // Kept as it is: as a controller that cannot be allocated, the build
      // ends here and the tree holds the controllers found before it.
      break;
    }
  }
  std::vector<CScsiController*> scsiControllers;
  try {
    for (const std::unique_ptr<CScsiController>& controller : controllers) {
      if (!controller->Attributes().ideFlag) scsiControllers.push_back(controller.get());
    }
  } catch (...) {
    DestroyHeadFirst(controllers);
    throw;
  }
  registry.controllerList = std::move(controllers);
  registry.scsiControllers = std::move(scsiControllers);
  registry.built = true;
  return 1;
}

void EnsureControllerRegistry() {
  if (!registry.built) BuildControllerRegistry();
}

void ReleaseControllerRegistry() {
  // The lists' own memory goes as well: a released tree leaves nothing
  // allocated that the next build would free.
  registry.scsiControllers = std::vector<CScsiController*>();
  DestroyHeadFirst(registry.controllerList);
  registry.controllerList = NodeList<CScsiController>();
  registry.built = false;
  CleanUpFamilies();
}

}  // namespace tlx
