// The drive geometry (IOCTL_DISK_GET_DRIVE_GEOMETRY) and the disk size made
// from it. Input: a flag byte, then for the SCSI disk's drive either the raw
// reply (a length byte, then at most 64 bytes) or the DISK_GEOMETRY fields
// (24 bytes), then the script of library operations; a script step may give
// the drive a new raw reply or take its geometry away. The fields also go
// straight through GeometrySizeMb.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base_machine.h"
#include "disk/nt_scsi_disk.h"
#include "fuzz_input.h"
#include "library_run.h"

namespace {

tlx::sim::Geometry ReadGeometry(tlx::fuzz::FuzzInput& input) {
  tlx::sim::Geometry geometry;
  const std::uint64_t low = input.U32();
  const std::uint64_t high = input.U32();
  geometry.cylinders = static_cast<std::int64_t>(low | (high << 32));
  geometry.mediaType = input.U32();
  geometry.tracksPerCylinder = input.U32();
  geometry.sectorsPerTrack = input.U32();
  geometry.bytesPerSector = input.U32();
  return geometry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tlx::fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.U8();
  tlx::sim::Machine machine = tlx::fuzz::BaseMachine();
  tlx::sim::PhysicalDrive& drive = machine.drives[tlx::fuzz::kScsiDiskDrive];
  if ((flags & 1) != 0) {
    drive.rawGeometry = input.SizedBytes(64);
  } else {
    const tlx::sim::Geometry geometry = ReadGeometry(input);
    drive.geometry = geometry;
    volatile std::uint32_t sizeMb =
        tlx::GeometrySizeMb(geometry.cylinders, geometry.tracksPerCylinder,
                            geometry.sectorsPerTrack, geometry.bytesPerSector);
    (void)sizeMb;
  }
  tlx::fuzz::RunLibrary(
      std::move(machine), input, [](tlx::sim::SimMachine& simulated, tlx::fuzz::FuzzInput& script) {
        const std::uint8_t change = script.U8();
        const tlx::sim::Bytes next = script.SizedBytes(64);
        simulated.Edit([&](tlx::sim::Machine& changed) {
          tlx::sim::PhysicalDrive& edited = changed.drives[tlx::fuzz::kScsiDiskDrive];
          if ((change & 1) != 0) {
            edited.rawGeometry = next;
          } else {
            edited.rawGeometry.reset();
            edited.geometry.reset();
          }
        });
      });
  return 0;
}
