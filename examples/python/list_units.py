"""Lists every logical unit, one line each, as `tlxscan list --brief` does.

    python3 list_units.py [LIBRARY]

LIBRARY is the full path of tlxscan.dll (Windows) or libtlxscan-sim.so
(Linux, with TLXSCAN_MACHINE naming a machine file); without it, the one in
this script's folder.
"""

import os
import sys

import tlxscan

ALL = tlxscan.SELECTOR_ALL

# SCSI peripheral device types, as the tool names them.
DEVICE_TYPES = {
    0x00: "disk",
    0x01: "tape",
    0x02: "printer",
    0x03: "processor",
    0x04: "write-once",
    0x05: "CD-ROM",
    0x06: "scanner",
    0x07: "optical",
    0x08: "changer",
    0x09: "communications",
    0x0A: "graphic arts",
    0x0B: "graphic arts",
    0x0C: "storage array",
    0x0D: "enclosure",
    0x0E: "simplified disk",
    0x0F: "optical card",
    0x11: "object storage",
    0x12: "automation interface",
    0x1E: "well-known unit",
    0x1F: "unknown",
}
CONDITIONS = {1: "other", 2: "OK", 3: "degraded", 4: "failed"}
UNIT_STATUSES = {1: "not reported", 2: "no exception", 8: "failure predicted"}


def printable(text):
    """INQUIRY strings without their padding blanks, every byte outside
    printable ASCII as \\xNN."""
    return "".join(
        chr(b) if 0x20 <= b < 0x7F else "\\x%02X" % b for b in text.rstrip(b" ")
    )


def condition(code):
    name = CONDITIONS.get(code, "unknown")
    return "%s (%d)" % (name.upper() if code >= 3 else name, code)


def unit_status(code):
    name = UNIT_STATUSES.get(code, "code %d" % code)
    if code == tlxscan.UNIT_STATUS_EXCEPTION:
        name = name.upper()
    return "%s (%d)" % (name, code)


def drive_letters(mask):
    return ",".join(chr(ord("A") + bit) + ":" for bit in range(26) if mask & (1 << bit))


# A disk or optical unit without a disk record: on Windows NT its physical
# drive could not be opened (no administrator rights, or a gap in the drive
# numbers before it), so its unit status 1 says nothing about the unit.
DISK_TYPES = (tlxscan.DEVICE_TYPE_DIRECT_ACCESS, tlxscan.DEVICE_TYPE_OPTICAL_MEMORY)


def unit_row(library, key, lun):
    disk = library.read("disk", key)
    status = unit_status(lun["LunUnitStatus"])
    if disk is None and lun["LunDeviceType"] in DISK_TYPES:
        status = "drive not opened (%d)" % lun["LunUnitStatus"]
    row = [
        ":".join(str(byte) for byte in key),
        DEVICE_TYPES.get(lun["LunDeviceType"], "type %02Xh" % lun["LunDeviceType"]),
        printable(lun["LunVendorId"]),
        printable(lun["LunProductId"]),
        printable(lun["LunRevision"]),
        printable(lun["LunSerialNumber"]),
        "%d MiB" % disk["DiskSize"] if disk else "",
        drive_letters(disk["DiskDriveLetters"]) if disk else "",
        condition(lun["LunCondition"]),
        status,
    ]
    return [cell or "-" for cell in row]


def walk(library):
    """(controller count, a row per logical unit). Selector 2 numbers every
    controller 0, 1, ... without gaps; each has bus 0, target ids and LUNs
    0 to 255."""
    controllers = 0
    rows = []
    while controllers < 256 and library.read("controller", [controllers], ALL):
        c = controllers
        controllers += 1
        if not library.read("bus", [c, 0], ALL):
            continue
        for target in range(256):
            if not library.read("device", [c, 0, target], ALL):
                continue
            for lun_number in range(256):
                key = [c, 0, target, lun_number]
                lun = library.read("lun", key, ALL)
                if lun:
                    rows.append(unit_row(library, key, lun))
    return controllers, rows


def main(default_path=None):
    """Lists the units of LIBRARY, else of `default_path`, else of the library
    in this script's folder. (`python -m tlxscan` gives the installed
    package's default_library_path().)"""
    if len(sys.argv) > 2:
        name = os.path.basename(sys.argv[0])
        sys.exit("usage: %s [LIBRARY]" % ("python -m tlxscan" if name == "__main__.py" else name))
    here = os.path.dirname(os.path.abspath(__file__))
    default = "tlxscan.dll" if sys.platform == "win32" else "libtlxscan-sim.so"
    path = sys.argv[1] if len(sys.argv) == 2 else default_path or os.path.join(here, default)
    try:
        library = tlxscan.Library(os.path.abspath(path))
    except tlxscan.TlxscanError as error:
        sys.exit("list_units: " + str(error))
    controllers, rows = walk(library)
    if controllers == 0:
        print("No storage controllers found.")
    elif not rows:
        print(
            "No logical units found on %d controller%s."
            % (controllers, "" if controllers == 1 else "s")
        )
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))] if rows else []
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row[:-1], widths)) + "  " + row[-1])


if __name__ == "__main__":
    main()
