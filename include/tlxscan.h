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

#if defined(_WIN32)
#define TLXSCAN_CALL __stdcall
#else
#define TLXSCAN_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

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

/* Conditions: 1 no failure prediction, 2 prediction reports no exception,
 * 3 a unit predicts its failure, 4 worse. A parent takes its worst child. */
enum {
  TLXSCAN_CONDITION_OTHER = 1,
  TLXSCAN_CONDITION_OK = 2,
  TLXSCAN_CONDITION_DEGRADED = 3,
  TLXSCAN_CONDITION_FAILED = 4
};

/* The window message posted to HWND_BROADCAST (wParam 4, lParam 0) when a
 * reported Condition, or a disk's unit status, changes to a value other than 1. */
#define TLXSCAN_DEVICE_INFO_MESSAGE "TLXNFY:  Device info requested"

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
#define TLXSCAN_BUS_FIXED_WORD2_OFFSET 7
#define TLXSCAN_BUS_FIXED_WORD3_OFFSET 11
#define TLXSCAN_BUS_FIXED_WORD_WIDTH 4
#define TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_OFFSET 15
#define TLXSCAN_BUS_CONTROLLER_IO_ADDRESS_WIDTH 4
#define TLXSCAN_BUS_FIXED_WORD4_OFFSET 19

/* DeviceRecord: key is 3 bytes (controller key, bus number, target id). */
#define TLXSCAN_DEVICE_RECORD_SIZE 32
#define TLXSCAN_DEVICE_STATUS_OFFSET 0
#define TLXSCAN_DEVICE_STATUS_WIDTH 1
#define TLXSCAN_DEVICE_CONDITION_OFFSET 1
#define TLXSCAN_DEVICE_CONDITION_WIDTH 1
#define TLXSCAN_DEVICE_FIXED_BYTE1_OFFSET 2
#define TLXSCAN_DEVICE_FIXED_BYTE2_OFFSET 3
#define TLXSCAN_DEVICE_FIXED_BYTE_WIDTH 1
#define TLXSCAN_DEVICE_FIXED_WORD1_OFFSET 4 /* seven words, every 4 bytes */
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
#define TLXSCAN_LUN_FIXED_WORD1_OFFSET 79 /* seven words, every 4 bytes */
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
#define TLXSCAN_DISK_FIXED_WORD1_OFFSET 5 /* sixteen words, every 4 bytes */
#define TLXSCAN_DISK_FIXED_WORD_COUNT 16
#define TLXSCAN_DISK_FIXED_WORD_WIDTH 4
#define TLXSCAN_DISK_BYTES_PER_SECTOR_OFFSET 69
#define TLXSCAN_DISK_BYTES_PER_SECTOR_WIDTH 4
#define TLXSCAN_DISK_FIXED_BYTE1_OFFSET 73 /* four bytes: 0, 0, 1, 1 */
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
