#!/usr/bin/env python3
"""Writes the seed corpus of the inquiry_data target: port inquiry data as a
SCSI port driver returns them (SCSI_ADAPTER_BUS_INFO, SCSI_BUS_DATA entries,
chains of SCSI_INQUIRY_DATA), plus the broken shapes the walk must survive.
Each file is: mode byte, u16 flip position, then the returned bytes."""
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "inquiry_data"


def inquiry(device_type, vendor, product, revision):
    data = bytes([device_type, 0, 2, 2, 31, 0, 0, 0x10])
    data += vendor.ljust(8).encode() + product.ljust(16).encode() + revision.ljust(4).encode()
    return data


def adapter(buses):
    """buses: list of (initiator id, [(target, lun, claimed, inquiry bytes)])."""
    head = bytearray([len(buses), 0, 0, 0])
    bus_area = 4 + 8 * len(buses)
    body = bytearray()
    bus_entries = bytearray()
    for initiator, units in buses:
        first = bus_area + len(body) if units else 0
        bus_entries += struct.pack("<BBxxI", len(units), initiator, first)
        for index, (target, lun, claimed, data) in enumerate(units):
            here = bus_area + len(body)
            size = 12 + len(data)
            size += (-size) % 4
            following = here + size if index + 1 < len(units) else 0
            entry = struct.pack("<BBBBII", 0, target, lun, claimed, len(data), following) + data
            body += entry + bytes(size - len(entry))
    return bytes(head + bus_entries + body)


def write(name, payload, mode=0, flip=0):
    (OUT / name).write_bytes(bytes([mode]) + struct.pack("<H", flip) + payload)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    disk = inquiry(0, "MAKERA", "DISK 9000", "1.0")
    cd = inquiry(5, "MAKERB", "OPTICAL DRIVE", "2.1")
    tape = inquiry(1, "MAKERC", "TAPE", "0.9")
    one = adapter([(7, [(0, 0, 1, disk), (2, 0, 1, disk), (4, 0, 0, cd)])])
    write("one_bus", one)
    write("one_bus_differs", one, mode=1, flip=40)
    two = adapter([(7, [(0, 0, 1, disk), (0, 1, 1, disk)]), (6, [(3, 0, 0, tape)])])
    write("two_buses", two)
    write("empty_bus", adapter([(7, [])]))
    write("no_buses", adapter([]))
    write("nothing", b"")
    # Cut short inside a header, inside inquiry bytes and inside the bus table.
    write("cut_header", one[:30])
    write("cut_inquiry", one[:60])
    write("cut_bus_table", two[:7])
    # The chain comes back to its first entry.
    loop = bytearray(one)
    last = len(loop) - (12 + len(cd))
    struct.pack_into("<I", loop, last + 8, 12)
    write("chain_loop", bytes(loop))
    # An entry that announces more inquiry bytes than came back.
    long_entry = bytearray(one)
    struct.pack_into("<I", long_entry, 12 + 4, 0xFFFFFFF0)
    write("length_past_end", bytes(long_entry))
    # NumberOfBuses larger than the table, offsets past the data.
    many = bytearray(one)
    many[0] = 200
    write("buses_past_end", bytes(many))
    far = bytearray(two)
    struct.pack_into("<I", far, 4 + 4, 0x7FFFFFFF)
    write("offset_past_end", bytes(far))


if __name__ == "__main__":
    main()
