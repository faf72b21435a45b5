/* tlxscan: mass-storage discovery for Windows, queried field by field.
 *
 * Every Ex query takes the caller's buffer for the whole record of its layer,
 * the key bytes of the layer, a record offset, a length and a selector. It
 * writes whole fields from the offset on while the length lasts, each at its
 * own record offset in the buffer, and leaves every other byte untouched.
 * The functions without Ex pass selector 0.
 *
 * Status: TLXSCAN_QUERY_OK when the stretch was written completely and ended
 * exactly at a field end; TLXSCAN_QUERY_BAD_REQUEST for a null key, an offset
 * that is not a field start, a length that ends inside a field or runs past
 * the record, or a null record buffer where a field would be written;
 * TLXSCAN_QUERY_NOT_FOUND when the key names no node (the key is looked up
 * before the offset and the buffer are examined).
 *
 * Selector (low byte only): 0 numbers the SCSI controllers and hides IDE
 * channels; 1 numbers the IDE channels, the primary channel (0x1F0) being key
 * 0 and the secondary (0x170) key 1; any other value numbers all controllers
 * in port order.
 */
#ifndef TLXSCAN_H
#define TLXSCAN_H

#include <stdint.h>

/* The version of this header and of the DLL built with it: TLXSCAN_VERSION_MAJOR,
 * _MINOR, _PATCH and _STRING (also in the DLL's version resource). */
#include "tlxscan_version.h"

#if defined(_WIN32)
#define TLXSCAN_CALL __stdcall
#else
#define TLXSCAN_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Query statuses: the only three values an export returns. */
enum { TLXSCAN_QUERY_OK = 0, TLXSCAN_QUERY_BAD_REQUEST = 1, TLXSCAN_QUERY_NOT_FOUND = 10 };

/* Ordinals of the exports. */
enum {
  TLXSCAN_ORDINAL_CLEAN_UP_SCSI = 1,
  TLXSCAN_ORDINAL_GET_SCSI_BUS = 2,
  TLXSCAN_ORDINAL_GET_SCSI_BUS_EX = 3,
  TLXSCAN_ORDINAL_GET_SCSI_CONTROLLER = 4,
  TLXSCAN_ORDINAL_GET_SCSI_CONTROLLER_EX = 5,
  TLXSCAN_ORDINAL_GET_SCSI_DEVICE = 6,
  TLXSCAN_ORDINAL_GET_SCSI_DEVICE_EX = 7,
  TLXSCAN_ORDINAL_GET_SCSI_DISK = 8,
  TLXSCAN_ORDINAL_GET_SCSI_DISK_EX = 9,
  TLXSCAN_ORDINAL_GET_SCSI_LUN = 10,
  TLXSCAN_ORDINAL_GET_SCSI_LUN_EX = 11
};

/* Selectors (low byte): which controllers the controller key counts. Any
 * value from 2 to 255 counts all of them. */
enum { TLXSCAN_SELECTOR_SCSI = 0, TLXSCAN_SELECTOR_IDE = 1, TLXSCAN_SELECTOR_ALL = 2 };

/* Conditions: 1 no failure prediction, 2 prediction reports no exception,
 * 3 a unit predicts its failure, 4 worse. A parent takes its worst child. */
enum {
  TLXSCAN_CONDITION_OTHER = 1,
  TLXSCAN_CONDITION_OK = 2,
  TLXSCAN_CONDITION_DEGRADED = 3,
  TLXSCAN_CONDITION_FAILED = 4
};

/* Unit status codes (LunUnitStatus, DiskUnitStatus) from the unit's
 * informational-exception log page. */
enum {
  TLXSCAN_UNIT_STATUS_NO_REPORT = 1,    /* no failure prediction: Condition 1 */
  TLXSCAN_UNIT_STATUS_NO_EXCEPTION = 2, /* Condition 2 */
  TLXSCAN_UNIT_STATUS_EXCEPTION = 8     /* the unit predicts its failure: Condition 3 */
};

/* The additional sense code (high byte of LunIeSenseCode) of a unit whose
 * failure prediction threshold is exceeded. */
#define TLXSCAN_IE_SENSE_FAILURE_PREDICTION 0x5D

/* ControllerInterfaceType. */
enum {
  TLXSCAN_INTERFACE_OTHER = 1,
  TLXSCAN_INTERFACE_ISA = 2,
  TLXSCAN_INTERFACE_EISA = 3,
  TLXSCAN_INTERFACE_PCI = 4
};

/* ControllerTypeCode: a tag of the library's table of known port drivers,
 * not a ranking. */
enum {
  TLXSCAN_CONTROLLER_TYPE_UNKNOWN = 1,    /* a driver the table does not know */
  TLXSCAN_CONTROLLER_TYPE_NCR_C710 = 2,   /* "NCRc710" */
  TLXSCAN_CONTROLLER_TYPE_ARRAY = 5,      /* "tlxarray", a SCSI array controller */
  TLXSCAN_CONTROLLER_TYPE_INTEGRATED = 7, /* "amsint", an integrated PCI SCSI controller */
  TLXSCAN_CONTROLLER_TYPE_KNOWN = 9       /* every other known SCSI or IDE driver */
};

/* ControllerIoAddress of the two IDE channels. */
#define TLXSCAN_IDE_PRIMARY_IO_ADDRESS 0x1F0
#define TLXSCAN_IDE_SECONDARY_IO_ADDRESS 0x170

/* BusInitiatorId when the port does not give it. */
#define TLXSCAN_BUS_INITIATOR_ID_UNKNOWN 0xFF

/* LunDeviceType: the SCSI peripheral device type. */
enum {
  TLXSCAN_DEVICE_TYPE_DIRECT_ACCESS = 0x00, /* disk; also an NT unit without inquiry data */
  TLXSCAN_DEVICE_TYPE_SEQUENTIAL = 0x01,    /* tape */
  TLXSCAN_DEVICE_TYPE_PRINTER = 0x02,
  TLXSCAN_DEVICE_TYPE_PROCESSOR = 0x03,
  TLXSCAN_DEVICE_TYPE_WRITE_ONCE = 0x04,
  TLXSCAN_DEVICE_TYPE_CD_DVD = 0x05,
  TLXSCAN_DEVICE_TYPE_SCANNER = 0x06,
  TLXSCAN_DEVICE_TYPE_OPTICAL_MEMORY = 0x07,
  TLXSCAN_DEVICE_TYPE_MEDIUM_CHANGER = 0x08,
  TLXSCAN_DEVICE_TYPE_COMMUNICATIONS = 0x09,
  TLXSCAN_DEVICE_TYPE_ARRAY_CONTROLLER = 0x0C,
  TLXSCAN_DEVICE_TYPE_ENCLOSURE = 0x0D,
  TLXSCAN_DEVICE_TYPE_SIMPLIFIED_DIRECT_ACCESS = 0x0E,
  TLXSCAN_DEVICE_TYPE_OPTICAL_CARD = 0x0F,
  TLXSCAN_DEVICE_TYPE_UNKNOWN = 0x1F,
  TLXSCAN_DEVICE_TYPE_NO_INQUIRY = 0x7F /* Windows 95/98/Me: the unit's INQUIRY did not complete */
};

/* LunBusWidth. */
enum { TLXSCAN_BUS_WIDTH_UNKNOWN = 1, TLXSCAN_BUS_WIDTH_NARROW = 2, TLXSCAN_BUS_WIDTH_WIDE = 3 };

/* The window message posted to HWND_BROADCAST (wParam 4, lParam 0) when a
 * reported Condition, or a disk's unit status, changes to a value other than 1. */
#define TLXSCAN_DEVICE_INFO_MESSAGE "TLXNFY:  Device info requested"
#define TLXSCAN_DEVICE_INFO_WPARAM 4
#define TLXSCAN_DEVICE_INFO_LPARAM 0

/* The optional REG_DWORD values, in seconds, under HKEY_LOCAL_MACHINE\KEY that
 * set the lives of the unit status and disk size caches. */
#define TLXSCAN_REGISTRY_KEY "Software\\Talvex\\Orvanta\\Tlxscan"
#define TLXSCAN_REGISTRY_STATUS_CACHE_VALUE "MaxSecondsToCacheScsiStatus"
#define TLXSCAN_REGISTRY_SIZE_CACHE_VALUE "MaxSecondsToCacheScsiSize"
#define TLXSCAN_DEFAULT_CACHE_SECONDS 30

/* Record layouts. Every field has TLXSCAN_<FIELD>_OFFSET and _WIDTH, its name
 * in capitals (LunVendorId: TLXSCAN_LUN_VENDOR_ID_OFFSET, DiskFixedByte2:
 * TLXSCAN_DISK_FIXED_BYTE2_OFFSET). The fixed fields of one kind in a record
 * also share TLXSCAN_<RECORD>_FIXED_<KIND>_WIDTH and, where they lie back to
 * back (all but the bus's words), their number TLXSCAN_<RECORD>_FIXED_<KIND>_COUNT. */

/* ControllerRecord: key is 1 byte (controller key). */
#define TLXSCAN_CONTROLLER_RECORD_SIZE 150
#define TLXSCAN_CONTROLLER_CONDITION_OFFSET 0
#define TLXSCAN_CONTROLLER_CONDITION_WIDTH 1
#define TLXSCAN_CONTROLLER_STATUS_OFFSET 1
#define TLXSCAN_CONTROLLER_STATUS_WIDTH 1
#define TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET 2
#define TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH 13
#define TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET 15
#define TLXSCAN_CONTROLLER_DESCRIPTION_WIDTH 81
#define TLXSCAN_CONTROLLER_RESERVED_SHORT1_OFFSET 96
#define TLXSCAN_CONTROLLER_RESERVED_SHORT1_WIDTH 2
#define TLXSCAN_CONTROLLER_RESERVED_SHORT2_OFFSET 98
#define TLXSCAN_CONTROLLER_RESERVED_SHORT2_WIDTH 2
#define TLXSCAN_CONTROLLER_RESERVED_WORD1_OFFSET 100
#define TLXSCAN_CONTROLLER_RESERVED_WORD1_WIDTH 4
#define TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET 104
#define TLXSCAN_CONTROLLER_IO_ADDRESS_WIDTH 4
#define TLXSCAN_CONTROLLER_TYPE_CODE_OFFSET 108
#define TLXSCAN_CONTROLLER_TYPE_CODE_WIDTH 1
#define TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET 109
#define TLXSCAN_CONTROLLER_INTERFACE_TYPE_WIDTH 1
#define TLXSCAN_CONTROLLER_RESERVED_WORD2_OFFSET 110
#define TLXSCAN_CONTROLLER_RESERVED_WORD2_WIDTH 4
#define TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET 114
#define TLXSCAN_CONTROLLER_BUS_COUNT_WIDTH 1
#define TLXSCAN_CONTROLLER_RESERVED_TEXT1_OFFSET 115
#define TLXSCAN_CONTROLLER_RESERVED_TEXT1_WIDTH 5
#define TLXSCAN_CONTROLLER_RESERVED_TEXT2_OFFSET 120
#define TLXSCAN_CONTROLLER_RESERVED_TEXT2_WIDTH 5
#define TLXSCAN_CONTROLLER_RESERVED_TEXT3_OFFSET 125
#define TLXSCAN_CONTROLLER_RESERVED_TEXT3_WIDTH 20
#define TLXSCAN_CONTROLLER_ADAPTER_SCSI_ID_OFFSET 145
#define TLXSCAN_CONTROLLER_ADAPTER_SCSI_ID_WIDTH 4
#define TLXSCAN_CONTROLLER_RESERVED_BYTE_OFFSET 149
#define TLXSCAN_CONTROLLER_RESERVED_BYTE_WIDTH 1

/* BusRecord: key is 2 bytes (controller key, bus number). */
#define TLXSCAN_BUS_RECORD_SIZE 23
#define TLXSCAN_BUS_CONDITION_OFFSET 0
#define TLXSCAN_BUS_CONDITION_WIDTH 1
#define TLXSCAN_BUS_STATUS_OFFSET 1
#define TLXSCAN_BUS_STATUS_WIDTH 1
#define TLXSCAN_BUS_INITIATOR_ID_OFFSET 2
#define TLXSCAN_BUS_INITIATOR_ID_WIDTH 1
#define TLXSCAN_BUS_FIXED_WORD1_OFFSET 3
#define TLXSCAN_BUS_FIXED_WORD1_WIDTH 4
#define TLXSCAN_BUS_FIXED_WORD2_OFFSET 7
#define TLXSCAN_BUS_FIXED_WORD2_WIDTH 4
#define TLXSCAN_BUS_FIXED_WORD3_OFFSET 11
#define TLXSCAN_BUS_FIXED_WORD3_WIDTH 4
#define TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_OFFSET 15
#define TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_WIDTH 4
#define TLXSCAN_BUS_FIXED_WORD4_OFFSET 19
#define TLXSCAN_BUS_FIXED_WORD4_WIDTH 4
#define TLXSCAN_BUS_FIXED_WORD_WIDTH 4

/* DeviceRecord: key is 3 bytes (controller key, bus number, target id). */
#define TLXSCAN_DEVICE_RECORD_SIZE 32
#define TLXSCAN_DEVICE_STATUS_OFFSET 0
#define TLXSCAN_DEVICE_STATUS_WIDTH 1
#define TLXSCAN_DEVICE_CONDITION_OFFSET 1
#define TLXSCAN_DEVICE_CONDITION_WIDTH 1
#define TLXSCAN_DEVICE_FIXED_BYTE1_OFFSET 2
#define TLXSCAN_DEVICE_FIXED_BYTE1_WIDTH 1
#define TLXSCAN_DEVICE_FIXED_BYTE2_OFFSET 3
#define TLXSCAN_DEVICE_FIXED_BYTE2_WIDTH 1
#define TLXSCAN_DEVICE_FIXED_BYTE_COUNT 2
#define TLXSCAN_DEVICE_FIXED_BYTE_WIDTH 1
#define TLXSCAN_DEVICE_FIXED_WORD1_OFFSET 4
#define TLXSCAN_DEVICE_FIXED_WORD1_WIDTH 4
#define TLXSCAN_DEVICE_FIXED_WORD2_OFFSET 8
#define TLXSCAN_DEVICE_FIXED_WORD2_WIDTH 4
#define TLXSCAN_DEVICE_FIXED_WORD3_OFFSET 12
#define TLXSCAN_DEVICE_FIXED_WORD3_WIDTH 4
#define TLXSCAN_DEVICE_FIXED_WORD4_OFFSET 16
#define TLXSCAN_DEVICE_FIXED_WORD4_WIDTH 4
#define TLXSCAN_DEVICE_FIXED_WORD5_OFFSET 20
#define TLXSCAN_DEVICE_FIXED_WORD5_WIDTH 4
#define TLXSCAN_DEVICE_FIXED_WORD6_OFFSET 24
#define TLXSCAN_DEVICE_FIXED_WORD6_WIDTH 4
#define TLXSCAN_DEVICE_FIXED_WORD7_OFFSET 28
#define TLXSCAN_DEVICE_FIXED_WORD7_WIDTH 4
#define TLXSCAN_DEVICE_FIXED_WORD_COUNT 7
#define TLXSCAN_DEVICE_FIXED_WORD_WIDTH 4

/* LunRecord: key is 4 bytes (controller key, bus number, target id, LUN). */
#define TLXSCAN_LUN_RECORD_SIZE 121
#define TLXSCAN_LUN_UNIT_STATUS_OFFSET 0
#define TLXSCAN_LUN_UNIT_STATUS_WIDTH 1
#define TLXSCAN_LUN_CONDITION_OFFSET 1
#define TLXSCAN_LUN_CONDITION_WIDTH 1
#define TLXSCAN_LUN_DEVICE_TYPE_OFFSET 2
#define TLXSCAN_LUN_DEVICE_TYPE_WIDTH 1
#define TLXSCAN_LUN_PRODUCT_ID_OFFSET 3
#define TLXSCAN_LUN_PRODUCT_ID_WIDTH 41
#define TLXSCAN_LUN_REVISION_OFFSET 44
#define TLXSCAN_LUN_REVISION_WIDTH 5
#define TLXSCAN_LUN_VENDOR_ID_OFFSET 49
#define TLXSCAN_LUN_VENDOR_ID_WIDTH 9
#define TLXSCAN_LUN_SERIAL_NUMBER_OFFSET 58
#define TLXSCAN_LUN_SERIAL_NUMBER_WIDTH 21
#define TLXSCAN_LUN_FIXED_WORD1_OFFSET 79
#define TLXSCAN_LUN_FIXED_WORD1_WIDTH 4
#define TLXSCAN_LUN_FIXED_WORD2_OFFSET 83
#define TLXSCAN_LUN_FIXED_WORD2_WIDTH 4
#define TLXSCAN_LUN_FIXED_WORD3_OFFSET 87
#define TLXSCAN_LUN_FIXED_WORD3_WIDTH 4
#define TLXSCAN_LUN_FIXED_WORD4_OFFSET 91
#define TLXSCAN_LUN_FIXED_WORD4_WIDTH 4
#define TLXSCAN_LUN_FIXED_WORD5_OFFSET 95
#define TLXSCAN_LUN_FIXED_WORD5_WIDTH 4
#define TLXSCAN_LUN_FIXED_WORD6_OFFSET 99
#define TLXSCAN_LUN_FIXED_WORD6_WIDTH 4
#define TLXSCAN_LUN_FIXED_WORD7_OFFSET 103
#define TLXSCAN_LUN_FIXED_WORD7_WIDTH 4
#define TLXSCAN_LUN_FIXED_WORD_COUNT 7
#define TLXSCAN_LUN_FIXED_WORD_WIDTH 4
#define TLXSCAN_LUN_BUS_WIDTH_OFFSET 107
#define TLXSCAN_LUN_BUS_WIDTH_WIDTH 4
#define TLXSCAN_LUN_IE_SUPPORTED_OFFSET 111
#define TLXSCAN_LUN_IE_SUPPORTED_WIDTH 4
#define TLXSCAN_LUN_IE_SENSE_CODE_OFFSET 115
#define TLXSCAN_LUN_IE_SENSE_CODE_WIDTH 2
#define TLXSCAN_LUN_REMOVABLE_OFFSET 117
#define TLXSCAN_LUN_REMOVABLE_WIDTH 4

/* DiskRecord: key is 4 bytes, as for a logical unit. */
#define TLXSCAN_DISK_RECORD_SIZE 81
#define TLXSCAN_DISK_UNIT_STATUS_OFFSET 0
#define TLXSCAN_DISK_UNIT_STATUS_WIDTH 1
#define TLXSCAN_DISK_SIZE_OFFSET 1
#define TLXSCAN_DISK_SIZE_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD1_OFFSET 5
#define TLXSCAN_DISK_FIXED_WORD1_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD2_OFFSET 9
#define TLXSCAN_DISK_FIXED_WORD2_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD3_OFFSET 13
#define TLXSCAN_DISK_FIXED_WORD3_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD4_OFFSET 17
#define TLXSCAN_DISK_FIXED_WORD4_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD5_OFFSET 21
#define TLXSCAN_DISK_FIXED_WORD5_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD6_OFFSET 25
#define TLXSCAN_DISK_FIXED_WORD6_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD7_OFFSET 29
#define TLXSCAN_DISK_FIXED_WORD7_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD8_OFFSET 33
#define TLXSCAN_DISK_FIXED_WORD8_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD9_OFFSET 37
#define TLXSCAN_DISK_FIXED_WORD9_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD10_OFFSET 41
#define TLXSCAN_DISK_FIXED_WORD10_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD11_OFFSET 45
#define TLXSCAN_DISK_FIXED_WORD11_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD12_OFFSET 49
#define TLXSCAN_DISK_FIXED_WORD12_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD13_OFFSET 53
#define TLXSCAN_DISK_FIXED_WORD13_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD14_OFFSET 57
#define TLXSCAN_DISK_FIXED_WORD14_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD15_OFFSET 61
#define TLXSCAN_DISK_FIXED_WORD15_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD16_OFFSET 65
#define TLXSCAN_DISK_FIXED_WORD16_WIDTH 4
#define TLXSCAN_DISK_FIXED_WORD_COUNT 16
#define TLXSCAN_DISK_FIXED_WORD_WIDTH 4
#define TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET 69
#define TLXSCAN_DISK_BYTES_PER_SECTOR_WIDTH 4
#define TLXSCAN_DISK_FIXED_BYTE1_OFFSET 73
#define TLXSCAN_DISK_FIXED_BYTE1_WIDTH 1
#define TLXSCAN_DISK_FIXED_BYTE2_OFFSET 74
#define TLXSCAN_DISK_FIXED_BYTE2_WIDTH 1
#define TLXSCAN_DISK_FIXED_BYTE3_OFFSET 75
#define TLXSCAN_DISK_FIXED_BYTE3_WIDTH 1
#define TLXSCAN_DISK_FIXED_BYTE4_OFFSET 76
#define TLXSCAN_DISK_FIXED_BYTE4_WIDTH 1
#define TLXSCAN_DISK_FIXED_BYTE_COUNT 4
#define TLXSCAN_DISK_FIXED_BYTE_WIDTH 1
#define TLXSCAN_DISK_DRIVE_LETTERS_OFFSET 77
#define TLXSCAN_DISK_DRIVE_LETTERS_WIDTH 4

/* Releases the whole tree; the next query discovers the hardware again. */
void TLXSCAN_CALL CleanUpScsi(void);

uint32_t TLXSCAN_CALL GetScsiController(uint8_t* record, const uint8_t* key, uint32_t offset,
                                        uint32_t length);
uint32_t TLXSCAN_CALL GetScsiControllerEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                          uint32_t length, uint32_t selector);
uint32_t TLXSCAN_CALL GetScsiBus(uint8_t* record, const uint8_t* key, uint32_t offset,
                                 uint32_t length);
uint32_t TLXSCAN_CALL GetScsiBusEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                   uint32_t length, uint32_t selector);
uint32_t TLXSCAN_CALL GetScsiDevice(uint8_t* record, const uint8_t* key, uint32_t offset,
                                    uint32_t length);
uint32_t TLXSCAN_CALL GetScsiDeviceEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                      uint32_t length, uint32_t selector);
uint32_t TLXSCAN_CALL GetScsiLun(uint8_t* record, const uint8_t* key, uint32_t offset,
                                 uint32_t length);
uint32_t TLXSCAN_CALL GetScsiLunEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                   uint32_t length, uint32_t selector);
uint32_t TLXSCAN_CALL GetScsiDisk(uint8_t* record, const uint8_t* key, uint32_t offset,
                                  uint32_t length);
uint32_t TLXSCAN_CALL GetScsiDiskEx(uint8_t* record, const uint8_t* key, uint32_t offset,
                                    uint32_t length, uint32_t selector);

/* The three shapes of the exports, for callers that resolve them at run time
 * (GetProcAddress by name or by TLXSCAN_ORDINAL_...). */
typedef void(TLXSCAN_CALL* TLXSCAN_CLEAN_UP_FUNCTION)(void);
typedef uint32_t(TLXSCAN_CALL* TLXSCAN_QUERY_FUNCTION)(uint8_t* record, const uint8_t* key,
                                                       uint32_t offset, uint32_t length);
typedef uint32_t(TLXSCAN_CALL* TLXSCAN_QUERY_EX_FUNCTION)(uint8_t* record, const uint8_t* key,
                                                          uint32_t offset, uint32_t length,
                                                          uint32_t selector);

#if !defined(_WIN32)
/* Host builds: the process attach and detach that the DLL entry point runs on
 * Windows, as plain calls, so that a process can load and unload the library
 * many times. The last detach releases the tree. */
void TlxScanProcessAttach(void);
void TlxScanProcessDetach(void);
#endif

#ifdef __cplusplus
}
#endif

#endif /* TLXSCAN_H */
