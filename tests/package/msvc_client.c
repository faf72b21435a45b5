/* Linked by Microsoft-compatible tools (clang for the MSVC target, lld-link)
 * against tlxscan.lib and nothing else: no C run-time, no system import
 * library. The entry point calls one query through the import library and
 * returns its status, which is the process's exit status: 10 (not found) on a
 * machine without SCSI ports. */
#include "tlxscan.h"

unsigned int __cdecl start(void) {
  uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
  const uint8_t key = 0;
  return GetScsiControllerEx(record, &key, TLXSCAN_CONTROLLER_STATUS_OFFSET,
                             TLXSCAN_CONTROLLER_STATUS_WIDTH, 2);
}
