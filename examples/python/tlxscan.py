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

# Every constant of include/tlxscan.h, under its name without TLXSCAN_ (the
# tests compare them with the header's).
QUERY_OK = 0
QUERY_BAD_REQUEST = 1
QUERY_NOT_FOUND = 10
ORDINAL_CLEAN_UP_SCSI = 1
ORDINAL_GET_SCSI_BUS = 2
ORDINAL_GET_SCSI_BUS_EX = 3
ORDINAL_GET_SCSI_CONTROLLER = 4
ORDINAL_GET_SCSI_CONTROLLER_EX = 5
ORDINAL_GET_SCSI_DEVICE = 6
ORDINAL_GET_SCSI_DEVICE_EX = 7
ORDINAL_GET_SCSI_DISK = 8
ORDINAL_GET_SCSI_DISK_EX = 9
ORDINAL_GET_SCSI_LUN = 10
ORDINAL_GET_SCSI_LUN_EX = 11
SELECTOR_SCSI = 0
SELECTOR_IDE = 1
SELECTOR_ALL = 2
CONDITION_OTHER = 1
CONDITION_OK = 2
CONDITION_DEGRADED = 3
CONDITION_FAILED = 4
UNIT_STATUS_NO_REPORT = 1
UNIT_STATUS_NO_EXCEPTION = 2
UNIT_STATUS_EXCEPTION = 8
IE_SENSE_FAILURE_PREDICTION = 0x5D
INTERFACE_OTHER = 1
INTERFACE_ISA = 2
INTERFACE_EISA = 3
INTERFACE_PCI = 4
CONTROLLER_TYPE_UNKNOWN = 1
CONTROLLER_TYPE_NCR_C710 = 2
CONTROLLER_TYPE_ARRAY = 5
CONTROLLER_TYPE_INTEGRATED = 7
CONTROLLER_TYPE_KNOWN = 9
IDE_PRIMARY_IO_ADDRESS = 0x1F0
IDE_SECONDARY_IO_ADDRESS = 0x170
BUS_INITIATOR_ID_UNKNOWN = 0xFF
DEVICE_TYPE_DIRECT_ACCESS = 0x00
DEVICE_TYPE_SEQUENTIAL = 0x01
DEVICE_TYPE_PRINTER = 0x02
DEVICE_TYPE_PROCESSOR = 0x03
DEVICE_TYPE_WRITE_ONCE = 0x04
DEVICE_TYPE_CD_DVD = 0x05
DEVICE_TYPE_SCANNER = 0x06
DEVICE_TYPE_OPTICAL_MEMORY = 0x07
DEVICE_TYPE_MEDIUM_CHANGER = 0x08
DEVICE_TYPE_COMMUNICATIONS = 0x09
DEVICE_TYPE_ARRAY_CONTROLLER = 0x0C
DEVICE_TYPE_ENCLOSURE = 0x0D
DEVICE_TYPE_SIMPLIFIED_DIRECT_ACCESS = 0x0E
DEVICE_TYPE_OPTICAL_CARD = 0x0F
DEVICE_TYPE_UNKNOWN = 0x1F
DEVICE_TYPE_NO_INQUIRY = 0x7F
BUS_WIDTH_UNKNOWN = 1
BUS_WIDTH_NARROW = 2
BUS_WIDTH_WIDE = 3
DEVICE_INFO_MESSAGE = "TLXNFY:  Device info requested"
DEVICE_INFO_WPARAM = 4
DEVICE_INFO_LPARAM = 0
REGISTRY_KEY = "Software\\Talvex\\Orvanta\\Tlxscan"
REGISTRY_STATUS_CACHE_VALUE = "MaxSecondsToCacheScsiStatus"
REGISTRY_SIZE_CACHE_VALUE = "MaxSecondsToCacheScsiSize"
DEFAULT_CACHE_SECONDS = 30
CONTROLLER_RECORD_SIZE = 150
BUS_RECORD_SIZE = 23
DEVICE_RECORD_SIZE = 32
DEVICE_FIXED_BYTE_COUNT = 2
DEVICE_FIXED_WORD_COUNT = 7
LUN_RECORD_SIZE = 121
LUN_FIXED_WORD_COUNT = 7
DISK_RECORD_SIZE = 81
DISK_FIXED_WORD_COUNT = 16
DISK_FIXED_BYTE_COUNT = 4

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
        "size": CONTROLLER_RECORD_SIZE,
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
        "size": BUS_RECORD_SIZE,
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
        "size": DEVICE_RECORD_SIZE,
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
        "size": LUN_RECORD_SIZE,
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
        "size": DISK_RECORD_SIZE,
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


def default_library_path():
    """The library to load when none is named: the environment variable
    TLXSCAN_LIBRARY; else on Windows the tlxscan.dll of the interpreter's
    pointer size that an installed package holds (win-x64/ or win-x86/ beside
    this module); elsewhere the simulator library that the Linux archive
    installs, /usr/local/lib/libtlxscan-sim.so."""
    named = os.environ.get("TLXSCAN_LIBRARY")
    if named:
        return os.path.abspath(named)
    if sys.platform == "win32":
        here = os.path.dirname(os.path.abspath(__file__))
        folder = "win-x64" if ctypes.sizeof(ctypes.c_void_p) == 8 else "win-x86"
        return os.path.join(here, folder, "tlxscan.dll")
    return "/usr/local/lib/libtlxscan-sim.so"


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

    def read(self, layer, key, selector=SELECTOR_ALL):
        """The whole record, decoded; None when the key names no node."""
        status, record = self.query(layer, key, selector=selector)
        if status != QUERY_OK:
            return None
        return decode(layer, record)

    def clean_up(self):
        """Releases the tree; the next query discovers the hardware again."""
        self._dll.CleanUpScsi()
