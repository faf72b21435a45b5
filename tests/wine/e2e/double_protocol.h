/* The reply table of the port-driver double and its control device, shared by
 * the host program that compiles a machine file into the table, the kernel
 * driver that serves it and the Windows test program that loads it. C, so the
 * driver can include it.
 *
 * The table is a sequence of little-endian 32-bit words:
 *   header:  kDoubleMagic, kDoubleVersion, device count, unit count
 *   device:  name (kDoubleNameSize bytes, zero-padded ASCII as after "\\.\":
 *            "scsi0:", "physicaldrive1", "C:"), kind, opens, route error
 *            (a Win32 error every pass-through of the device fails with, 0:
 *            none), port number, port present, alignment mask, fixed address
 *            (1: a drive or volume, whose pass-through goes to the address
 *            that follows whatever the request names), path id, target id,
 *            lun, then one reply for each of the inquiry-data, capabilities
 *            and geometry requests: Win32 error (0: success), byte count,
 *            the bytes padded to a word
 *            A device of kind VWIN32 ("VWIN32") answers the DOS IOCTL Get
 *            Drive Map Info from its inquiry-data reply: four bytes per drive
 *            letter A to Z (present, Int 13h unit, call fails, carry set)
 *   unit:    port, path id, target id, lun, count of CHECK CONDITION opcodes
 *            and the opcodes (a word each), then five replies as byte count
 *            (kDoubleAbsent: absent, answered with CHECK CONDITION) and the
 *            bytes padded to a word: INQUIRY, serial number page, MODE SENSE
 *            page 1Ch, LOG SENSE page 2Fh, READ CAPACITY
 */
#ifndef TLXSCAN_TESTS_WINE_E2E_DOUBLE_PROTOCOL_H
#define TLXSCAN_TESTS_WINE_E2E_DOUBLE_PROTOCOL_H

#define TLX_DOUBLE_MAGIC 0x44584C54u /* "TLXD" */
#define TLX_DOUBLE_VERSION 1u
#define TLX_DOUBLE_NAME_SIZE 24
#define TLX_DOUBLE_ABSENT 0xFFFFFFFFu
#define TLX_DOUBLE_MAX_DEVICES 64
#define TLX_DOUBLE_MAX_UNITS 256
#define TLX_DOUBLE_MAX_TABLE (1024u * 1024u)

#define TLX_DOUBLE_KIND_PORT 1u
#define TLX_DOUBLE_KIND_DRIVE 2u
#define TLX_DOUBLE_KIND_VOLUME 3u
#define TLX_DOUBLE_KIND_VWIN32 4u

/* The replies of a device, in table order. */
#define TLX_DOUBLE_REPLY_INQUIRY_DATA 0
#define TLX_DOUBLE_REPLY_CAPABILITIES 1
#define TLX_DOUBLE_REPLY_GEOMETRY 2
#define TLX_DOUBLE_DEVICE_REPLIES 3

/* The replies of a unit, in table order. */
#define TLX_DOUBLE_UNIT_INQUIRY 0
#define TLX_DOUBLE_UNIT_SERIAL 1
#define TLX_DOUBLE_UNIT_MODE_1C 2
#define TLX_DOUBLE_UNIT_LOG_2F 3
#define TLX_DOUBLE_UNIT_READ_CAPACITY 4
#define TLX_DOUBLE_UNIT_REPLIES 5

/* The control device "\\.\TlxDoubleControl". */
#define TLX_DOUBLE_CONTROL_NAME "\\\\.\\TlxDoubleControl"
/* CTL_CODE(0x8000, 0x800 + n, METHOD_BUFFERED, FILE_ANY_ACCESS) */
#define TLX_DOUBLE_IOCTL_LOAD_TABLE 0x80002000u   /* in: a table; replaces the one served */
#define TLX_DOUBLE_IOCTL_GET_COUNTERS 0x80002004u /* out: one counter record per device */

/* The requests counted per device: opens, closes and each control code served. */
#define TLX_DOUBLE_COUNT_CREATE 0
#define TLX_DOUBLE_COUNT_CLOSE 1
#define TLX_DOUBLE_COUNT_INQUIRY_DATA 2
#define TLX_DOUBLE_COUNT_CAPABILITIES 3
#define TLX_DOUBLE_COUNT_PASS_THROUGH 4
#define TLX_DOUBLE_COUNT_PASS_THROUGH_DIRECT 5
#define TLX_DOUBLE_COUNT_GEOMETRY 6
#define TLX_DOUBLE_COUNT_OTHER 7
#define TLX_DOUBLE_COUNTS 8

/* A counter record: the device name (as in the table), then TLX_DOUBLE_COUNTS words. */
#define TLX_DOUBLE_COUNTER_RECORD_SIZE (TLX_DOUBLE_NAME_SIZE + 4 * TLX_DOUBLE_COUNTS)

/* The ASPI manager double (WNASPI32.DLL) takes a table of words too:
 *   header:  TLX_ASPI_MAGIC, TLX_DOUBLE_VERSION, completion (TLX_ASPI_*),
 *            error status, adapter count
 *   adapter: manager id, identifier, unique (16 bytes each), SCSI id, target count
 *   target:  target id, lun, device type, drive flags, Int 13h unit, heads,
 *            sectors, then the unit's CHECK CONDITION opcodes and five replies
 *            as for a unit of the port-driver table
 * It is loaded with the DLL's export TlxAspiDoubleLoad(table, size) (stdcall,
 * nonzero on success); TlxAspiDoubleCounts(words, count) copies
 * TLX_ASPI_COUNTS words: the SupportInfo calls, then the SendASPI32Command
 * calls per command code 0 to 6, other codes, completion routines called.
 * TlxAspiDoubleSetPostDelay(milliseconds) sets how long a posted request
 * takes (1 ms unless set): longer than the caller waits, the request
 * completes, and its completion routine runs, after the caller aborted it. */
#define TLX_ASPI_MAGIC 0x41584C54u /* "TLXA" */
#define TLX_ASPI_IMMEDIATE 0u
#define TLX_ASPI_ERROR 1u
#define TLX_ASPI_POSTED 2u
#define TLX_ASPI_POLLED 3u
#define TLX_ASPI_NEVER 4u
#define TLX_ASPI_AFTER_ABORT 5u /* pending until an abort names it, then as posted */
#define TLX_ASPI_MAX_ADAPTERS 16
#define TLX_ASPI_MAX_TARGETS 64
#define TLX_ASPI_COUNT_SUPPORT_INFO 0
#define TLX_ASPI_COUNT_COMMAND 1 /* + command code 0 to 6 */
#define TLX_ASPI_COUNT_OTHER_COMMAND 8
#define TLX_ASPI_COUNT_POST_PROC 9
#define TLX_ASPI_COUNTS 10

#endif
