/*
 * Turns a port driver name into a description and type code by a linear scan of a constant table,
 * which both controller implementations consult while they identify their adapter.
 */
#include "controller/controller_type_table.h"

#include "common/no_case.h"

namespace tlx {

// The scan stops at the null name in the last row, so a new row goes above it, and the size here
// and in the header grows with it. Names match whole: "aic78xx" and "aic78u2" each need a row.
const ControllerType ControllerTypeTable[23] = {
    {"sparrow", "Adaptec Compatible Controller", 9},
    {"amsint", "TALVEX PCI Integrated SCSI Controller", 7},
    {"aic78xx", "ADAPTEC PCI SCSI-2 Controller", 9},
    {"atapi", "IDE Controller", 9},
    {"tlxatapi", "IDE Controller", 9},
    {"esdi_506", "IDE Controller", 9},
    {"tlxarray", "TALVEX SCSI Array Controller", 5},
    {"NCRc710", "NCR c710 SCSI Controller", 2},
    {"apa1480", "Adaptec APA-1480 CardBus UltraSCSI", 9},
    {"symc810", "Talvex Wide-Ultra SCSI-3 Controller", 9},
    {"symc8xx", "Symbios Wide Ultra2 PCI SCSI Controller", 9},
    {"tlx32fs2", "Talvex 32-Bit Fast-SCSI-2 Controller", 9},
    {"qvatapi", "Talvex Orbibay IDE Controller", 9},
    {"yatapi", "Talvex Orbibay IDE Controller", 9},
    {"watapi", "Talvex Orbibay IDE Controller", 9},
    {"zatapi", "Talvex Orbibay IDE Controller", 9},
    {"tlxpx4", "Talvex Orbibay IDE Controller", 9},
    {"ultra66", "Promise Ultra ATA 66 IDE Controller", 9},
    {"Intelata", "Intel Ultra ATA IDE Controller", 9},
    {"aic78u2", "Adaptec PCI Wide-Ultra LVD SCSI-3 Controller", 9},
    {"adpu160m", "Adaptec Ultra160/m SCSI Controller", 9},
    {"ppa3", "Iomega Parallel Port Zip Interface", 9},
    {nullptr, nullptr, 0},
};

const ControllerType* FindControllerType(std::string_view driverName) {
  // An empty name equals no row and gives null.
  for (const ControllerType* row = ControllerTypeTable; row->driverName != nullptr; ++row) {
    if (EqualNoCase(driverName, row->driverName)) return row;
  }
  return nullptr;
}

}  // namespace tlx
