/*
 * Fills in one fixed machine from the ports upward: the drives name a port, and volumes C to E
 * name a drive, by the constants of the header. The disk must stay the first unit pushed on the
 * SCSI port, because ScsiDisk finds it by taking the front unit.
 */
#include "base_machine.h"

namespace tlx::fuzz {

sim::Machine BaseMachine() {
  sim::Machine machine;
  sim::Port scsi;
  scsi.driver = "aic78xx";
  scsi.ioAddress = 0xD800;
  scsi.interfaceType = 5;
  scsi.alignmentMask = 3;
  scsi.units.push_back(sim::MakeDisk(0, "ZELDRIX", "ZX-18LVD", "ZX18A0071234"));
  // The 2213 cylinders * 255 heads * 63 sectors of the geometry below make 35551845 sectors, and
  // READ CAPACITY reports the last block address, one less.
  scsi.units.back().readCapacity = sim::MakeReadCapacity(35551844, 512);
  sim::Unit cdrom;
  cdrom.targetId = 2;
  cdrom.inquiry = sim::MakeInquiry(5, "BRISANDO", "CDR-4832S", "1.10", true, 0x10);
  scsi.units.push_back(cdrom);
  machine.AddPort(kScsiPort, scsi);

  sim::Port ide;
  ide.driver = "atapi";
  ide.ioAddress = 0x1F0;
  ide.interfaceType = 1;
  sim::Unit ideDisk;
  ideDisk.inquiry = sim::MakeInquiry(0, "NUVALTO", "NV-A2040", "3.07", false, 0);
  ide.units.push_back(ideDisk);
  machine.AddPort(kIdePort, ide);

  sim::PhysicalDrive scsiDrive;
  scsiDrive.port = kScsiPort;
  scsiDrive.geometry = sim::Geometry{2213, 12, 255, 63, 512};
  machine.drives[kScsiDiskDrive] = scsiDrive;
  sim::PhysicalDrive ideDrive;
  ideDrive.port = kIdePort;
  ideDrive.geometry = sim::Geometry{4092, 12, 16, 63, 512};
  machine.drives[kIdeDiskDrive] = ideDrive;

  machine.volumes['C'] = sim::Volume{kScsiDiskDrive, true};
  machine.volumes['D'] = sim::Volume{kScsiDiskDrive, true};
  machine.volumes['E'] = sim::Volume{kIdeDiskDrive, true};
  machine.volumes['F'] = sim::Volume{std::nullopt, true};
  return machine;
}

sim::Unit& ScsiDisk(sim::Machine& machine) {
  return machine.ports[kScsiPort].units.front();
}

}  // namespace tlx::fuzz
