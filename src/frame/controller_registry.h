// The root of the device tree: the controllers of ports 0, 1, 2, ... up to
// the first absent one, built by the first query after load or CleanUpScsi.
// Everything here runs under the registry lock.
#ifndef TLXSCAN_FRAME_CONTROLLER_REGISTRY_H
#define TLXSCAN_FRAME_CONTROLLER_REGISTRY_H

#include <cstdint>
#include <vector>

#include "common/node_list.h"
#include "controller/scsi_controller.h"

namespace tlx {

struct ControllerRegistry {
  NodeList<CScsiController> controllerList;  // ascending port number; empty when not built
  // The controllers that are not IDE channels, in port order: selector 0's
  // numbering, fixed from the build to the release.
  std::vector<CScsiController*> scsiControllers;
  bool built = false;
  // The registered "TLXNFY:  Device info requested" message; stored by every build.
  std::uint32_t DeviceInfoMessage = 0;
};

ControllerRegistry& TheControllerRegistry();

// Registers the message and discovers the controllers: 1 when the build ran
// to its end, 0 when the message could not be registered (nothing is built).
std::uint32_t BuildControllerRegistry();

// The lazy build every lookup starts with.
void EnsureControllerRegistry();

// CleanUpScsi without the lock: releases the controllers head first and
// clears the built flag.
void ReleaseControllerRegistry();

}  // namespace tlx

#endif  // TLXSCAN_FRAME_CONTROLLER_REGISTRY_H
