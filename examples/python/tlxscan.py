"""tlxscan through ctypes: the eleven exports, the five record layouts as data.

Every query fills a buffer of the whole record of its layer and writes whole
fields from the offset on; the record layouts below say where each field is.
Load the library by its full path: on Windows, tlxscan.dll from your own
folder (a name alone would also be searched for in the current folder and on
PATH); on Linux, the simulator library libtlxscan-sim.so, which answers from
the machine file named by the environment variable TLXSCAN_MACHINE.
"""

import ctypes
import os
import sys

QUERY_OK = 0
QUERY_BAD_REQUEST = 1
QUERY_NOT_FOUND = 10

# Selectors of the Ex queries (only the low byte counts).
SELECT_SCSI_CONTROLLERS = 0
SELECT_IDE_CHANNELS = 1
SELECT_ALL_CONTROLLERS = 2

CONDITION_OTHER = 1
CONDITION_OK = 2
CONDITION_DEGRADED = 3
CONDITION_FAILED = 4

UNIT_STATUS_NOT_REPORTED = 1
UNIT_STATUS_NO_EXCEPTION = 2
UNIT_STATUS_FAILURE_PREDICTED = 8

# The registered window message broadcast when a Condition changes (wParam 4).
DEVICE_INFO_MESSAGE = "TLXNFY:  Device info requested"

U8, U16, U32, TEXT = "u8", "u16", "u32", "text"
_WIDTHS = {U8: 1, U16: 2, U32: 4}


def _words(prefix, offset, count):
    return [(prefix + str(i + 1), offset + 4 * i, 4, U32) for i in range(count)]


# Each layer: its export (the Ex form adds "Ex"), the key bytes, the record
# size and its fields as (name, offset, width, type), little-endian numbers and
# texts padded with zero bytes.
LAYERS = {
    "controller": {
        "export": "GetScsiController",
        "key": ("controller key",),
        "size": 150,
        "fields": [
            ("ControllerCondition", 0, 1, U8),
            ("ControllerStatus", 1, 1, U8),
            ("ControllerDriverName", 2, 13, TEXT),
            ("ControllerDescription", 15, 81, TEXT),
            ("ControllerReservedShort1", 96, 2, U16),
            ("ControllerReservedShort2", 98, 2, U16),
            ("ControllerReservedWord1", 100, 4, U32),
            ("ControllerIoAddress", 104, 4, U32),
            ("ControllerTypeCode", 108, 1, U8),
            ("ControllerInterfaceType", 109, 1, U8),
            ("ControllerReservedWord2", 110, 4, U32),
            ("ControllerBusCount", 114, 1, U8),
            ("ControllerReservedText1", 115, 5, TEXT),
            ("ControllerReservedText2", 120, 5, TEXT),
            ("ControllerReservedText3", 125, 20, TEXT),
            ("ControllerAdapterScsiId", 145, 4, U32),
            ("ControllerReservedByte", 149, 1, U8),
        ],
    },
    "bus": {
        "export": "GetScsiBus",
        "key": ("controller key", "bus"),
        "size": 23,
        "fields": [
            ("BusCondition", 0, 1, U8),
            ("BusStatus", 1, 1, U8),
            ("BusInitiatorId", 2, 1, U8),
            ("BusFixedWord1", 3, 4, U32),
            ("BusFixedWord2", 7, 4, U32),
            ("BusFixedWord3", 11, 4, U32),
            ("BusControllerIoAddress", 15, 4, U32),
            ("BusFixedWord4", 19, 4, U32),
        ],
    },
    "device": {
        "export": "GetScsiDevice",
        "key": ("controller key", "bus", "target id"),
        "size": 32,
        "fields": [
            ("DeviceStatus", 0, 1, U8),
            ("DeviceCondition", 1, 1, U8),
            ("DeviceFixedByte1", 2, 1, U8),
            ("DeviceFixedByte2", 3, 1, U8),
        ]
        + _words("DeviceFixedWord", 4, 7),
    },
    "lun": {
        "export": "GetScsiLun",
        "key": ("controller key", "bus", "target id", "LUN"),
        "size": 121,
        "fields": [
            ("LunUnitStatus", 0, 1, U8),
            ("LunCondition", 1, 1, U8),
            ("LunDeviceType", 2, 1, U8),
            ("LunProductId", 3, 41, TEXT),
            ("LunRevision", 44, 5, TEXT),
            ("LunVendorId", 49, 9, TEXT),
            ("LunSerialNumber", 58, 21, TEXT),
        ]
        + _words("LunFixedWord", 79, 7)
        + [
            ("LunBusWidth", 107, 4, U32),
            ("LunIeSupported", 111, 4, U32),
            ("LunIeSenseCode", 115, 2, U16),
            ("LunRemovable", 117, 4, U32),
        ],
    },
    "disk": {
        "export": "GetScsiDisk",
        "key": ("controller key", "bus", "target id", "LUN"),
        "size": 81,
        "fields": [
            ("DiskUnitStatus", 0, 1, U8),
            ("DiskSize", 1, 4, U32),
        ]
        + _words("DiskFixedWord", 5, 16)
        + [("DiskBytesPerSector", 69, 4, U32)]
        + [("DiskFixedByte" + str(i + 1), 73 + i, 1, U8) for i in range(4)]
        + [("DiskDriveLetters", 77, 4, U32)],
    },
}


def decode(layer, record):
    """The fields of a whole record as {name: int or bytes}; texts end at
    their first zero byte."""
    fields = {}
    for name, offset, width, kind in LAYERS[layer]["fields"]:
        raw = bytes(record[offset : offset + width])
        if kind == TEXT:
            fields[name] = raw.split(b"\0", 1)[0]
        else:
            fields[name] = int.from_bytes(raw, "little")
    return fields


class TlxscanError(Exception):
    pass


class Library:
    """The exports of one loaded tlxscan library."""

    def __init__(self, path):
        if not os.path.isabs(path):
            raise TlxscanError(path + ": give the library's full path")
        try:
            if sys.platform == "win32":
                # stdcall on 32-bit Windows; the one convention on 64-bit.
                self._dll = ctypes.WinDLL(path)
            else:
                self._dll = ctypes.CDLL(path)
        except OSError as error:
            raise TlxscanError("cannot load " + path + ": " + str(error)) from error
        pointer = ctypes.POINTER(ctypes.c_uint8)
        u32 = ctypes.c_uint32
        self._queries = {}
        for layer, layout in LAYERS.items():
            plain = getattr(self._dll, layout["export"])
            plain.argtypes = [pointer, pointer, u32, u32]
            plain.restype = u32
            ex = getattr(self._dll, layout["export"] + "Ex")
            ex.argtypes = [pointer, pointer, u32, u32, u32]
            ex.restype = u32
            self._queries[layer] = (plain, ex)
        self._dll.CleanUpScsi.argtypes = []
        self._dll.CleanUpScsi.restype = None

    def query(self, layer, key, offset=0, length=None, selector=None):
        """One call: the Ex export with a selector, else the plain one.
        Returns (status, record bytes); bytes not written are zero."""
        layout = LAYERS[layer]
        if len(key) != len(layout["key"]):
            raise ValueError(
                "a %s key has %d bytes (%s)"
                % (layer, len(layout["key"]), ", ".join(layout["key"]))
            )
        size = layout["size"]
        if length is None:
            length = max(size - offset, 0)
        record = (ctypes.c_uint8 * size)()
        key_bytes = (ctypes.c_uint8 * 4)(*key)
        plain, ex = self._queries[layer]
        if selector is None:
            status = plain(record, key_bytes, offset, length)
        else:
            status = ex(record, key_bytes, offset, length, selector)
        return status, bytes(record)

    def read(self, layer, key, selector=SELECT_ALL_CONTROLLERS):
        """The whole record, decoded; None when the key names no node."""
        status, record = self.query(layer, key, selector=selector)
        if status != QUERY_OK:
            return None
        return decode(layer, record)

    def clean_up(self):
        """Releases the tree; the next query discovers the hardware again."""
        self._dll.CleanUpScsi()
