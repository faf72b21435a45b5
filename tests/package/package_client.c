/* A client written from the package's README.md and docs/api.md alone, the
 * way a developer of a monitoring agent starts: linked through the import
 * library, it also loads tlxscan.dll by the full path of its own folder and
 * resolves every export by name and by ordinal, then walks the tree with the
 * header's selectors, statuses and field constants. It prints the header's
 * version, what it found, and "package client: N problem(s)"; exit status 0
 * when there were none.
 *   package_client
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "tlxscan.h"

static int problems;

static void problem(const char* what, unsigned long value) {
  printf("problem: %s (%lu)\n", what, value);
  ++problems;
}

/* Statuses other than 0, 1 and 10 do not occur; a caller treats one as a
 * failed query. */
static uint32_t checked(uint32_t status) {
  if (status != TLXSCAN_QUERY_OK && status != TLXSCAN_QUERY_BAD_REQUEST &&
      status != TLXSCAN_QUERY_NOT_FOUND) {
    problem("a status outside 0, 1 and 10", status);
  }
  return status;
}

static uint32_t read_u32(const uint8_t* bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
         (uint32_t)bytes[3] << 24;
}

/* The DLL beside this program, by its full path: never the search path. */
static HMODULE load_beside_program(void) {
  char path[MAX_PATH + 16];
  DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
  char* slash;
  if (length == 0 || length >= MAX_PATH) return NULL;
  path[length] = '\0';
  slash = strrchr(path, '\\');
  if (slash == NULL) return NULL;
  strcpy(slash + 1, "tlxscan.dll");
  return LoadLibraryA(path);
}

struct export_name {
  const char* name;
  WORD ordinal;
};

static const struct export_name exports[] = {
    {"CleanUpScsi", TLXSCAN_ORDINAL_CLEAN_UP_SCSI},
    {"GetScsiBus", TLXSCAN_ORDINAL_GET_SCSI_BUS},
    {"GetScsiBusEx", TLXSCAN_ORDINAL_GET_SCSI_BUS_EX},
    {"GetScsiController", TLXSCAN_ORDINAL_GET_SCSI_CONTROLLER},
    {"GetScsiControllerEx", TLXSCAN_ORDINAL_GET_SCSI_CONTROLLER_EX},
    {"GetScsiDevice", TLXSCAN_ORDINAL_GET_SCSI_DEVICE},
    {"GetScsiDeviceEx", TLXSCAN_ORDINAL_GET_SCSI_DEVICE_EX},
    {"GetScsiDisk", TLXSCAN_ORDINAL_GET_SCSI_DISK},
    {"GetScsiDiskEx", TLXSCAN_ORDINAL_GET_SCSI_DISK_EX},
    {"GetScsiLun", TLXSCAN_ORDINAL_GET_SCSI_LUN},
    {"GetScsiLunEx", TLXSCAN_ORDINAL_GET_SCSI_LUN_EX},
};

/* Controller keys 0, 1, ... up to the first that names nothing. */
static unsigned count_controllers(TLXSCAN_QUERY_EX_FUNCTION get_controller, uint32_t selector) {
  uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
  unsigned key;
  for (key = 0; key < 256; ++key) {
    const uint8_t key_byte = (uint8_t)key;
    if (checked(get_controller(record, &key_byte, TLXSCAN_CONTROLLER_STATUS_OFFSET,
                               TLXSCAN_CONTROLLER_STATUS_WIDTH, selector)) != TLXSCAN_QUERY_OK) {
      break;
    }
  }
  return key;
}

/* Every unit of every controller: the unit's type, and for a disk its size. */
static void list_units(unsigned controllers) {
  uint8_t lun[TLXSCAN_LUN_RECORD_SIZE];
  uint8_t disk[TLXSCAN_DISK_RECORD_SIZE];
  uint8_t key[4] = {0, 0, 0, 0};
  unsigned c, t, l;
  for (c = 0; c < controllers; ++c) {
    key[0] = (uint8_t)c;
    for (t = 0; t < 256; ++t) {
      key[2] = (uint8_t)t;
      for (l = 0; l < 256; ++l) {
        key[3] = (uint8_t)l;
        if (checked(GetScsiLunEx(lun, key, 0, TLXSCAN_LUN_RECORD_SIZE, TLXSCAN_SELECTOR_ALL)) !=
            TLXSCAN_QUERY_OK) {
          continue;
        }
        printf("unit %u:%u:%u type %u%s condition %u\n", c, t, l,
               lun[TLXSCAN_LUN_DEVICE_TYPE_OFFSET],
               read_u32(lun + TLXSCAN_LUN_BUS_WIDTH_OFFSET) == TLXSCAN_BUS_WIDTH_UNKNOWN
                   ? " (no inquiry data on NT)"
                   : "",
               lun[TLXSCAN_LUN_CONDITION_OFFSET]);
        if (checked(GetScsiDiskEx(disk, key, TLXSCAN_DISK_SIZE_OFFSET, TLXSCAN_DISK_SIZE_WIDTH,
                                  TLXSCAN_SELECTOR_ALL)) == TLXSCAN_QUERY_OK) {
          printf("  disk of %lu MiB\n", (unsigned long)read_u32(disk + TLXSCAN_DISK_SIZE_OFFSET));
        }
      }
    }
  }
}

int main(void) {
  char composed[32];
  HMODULE library;
  TLXSCAN_QUERY_EX_FUNCTION get_controller;
  TLXSCAN_CLEAN_UP_FUNCTION clean_up;
  uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
  const uint8_t key = 0;
  unsigned scsi, ide, all;
  size_t i;

  printf("tlxscan.h version %s\n", TLXSCAN_VERSION_STRING);
  sprintf(composed, "%d.%d.%d", TLXSCAN_VERSION_MAJOR, TLXSCAN_VERSION_MINOR,
          TLXSCAN_VERSION_PATCH);
  if (strcmp(composed, TLXSCAN_VERSION_STRING) != 0) problem("the version numbers and string", 0);

  library = load_beside_program();
  if (library == NULL) {
    problem("tlxscan.dll beside the program does not load", GetLastError());
    return 1;
  }
  for (i = 0; i < sizeof exports / sizeof exports[0]; ++i) {
    FARPROC by_name = GetProcAddress(library, exports[i].name);
    FARPROC by_ordinal = GetProcAddress(library, MAKEINTRESOURCEA(exports[i].ordinal));
    if (by_name == NULL || by_name != by_ordinal) problem(exports[i].name, exports[i].ordinal);
  }
  get_controller = (TLXSCAN_QUERY_EX_FUNCTION)(void (*)(void))GetProcAddress(
      library, MAKEINTRESOURCEA(TLXSCAN_ORDINAL_GET_SCSI_CONTROLLER_EX));
  clean_up = (TLXSCAN_CLEAN_UP_FUNCTION)(void (*)(void))GetProcAddress(library, "CleanUpScsi");
  if (get_controller == NULL || clean_up == NULL) return 1;

  scsi = count_controllers(get_controller, TLXSCAN_SELECTOR_SCSI);
  ide = count_controllers(get_controller, TLXSCAN_SELECTOR_IDE);
  all = count_controllers(GetScsiControllerEx, TLXSCAN_SELECTOR_ALL);
  printf("controllers: %u SCSI, %u IDE, %u in all\n", scsi, ide, all);
  if (scsi + ide != all) problem("SCSI and IDE controllers do not add up", all);
  list_units(all);

  /* A null key is refused first; a null record is refused only where a field
   * would be written. */
  if (GetScsiController(record, NULL, 0, TLXSCAN_CONTROLLER_RECORD_SIZE) !=
      TLXSCAN_QUERY_BAD_REQUEST) {
    problem("a null key is not refused", 0);
  }
  if (all == 0 && GetScsiControllerEx(NULL, &key, TLXSCAN_CONTROLLER_CONDITION_OFFSET, 0,
                                      TLXSCAN_SELECTOR_ALL) != TLXSCAN_QUERY_NOT_FOUND) {
    problem("a key that names nothing is not answered 10", 0);
  }
  if (all > 0 && GetScsiControllerEx(NULL, &key, TLXSCAN_CONTROLLER_CONDITION_OFFSET, 0,
                                     TLXSCAN_SELECTOR_ALL) != TLXSCAN_QUERY_OK) {
    problem("a null record with length 0 is not answered 0", 0);
  }

  clean_up();
  FreeLibrary(library);
  printf("package client: %d problem(s)\n", problems);
  return problems == 0 ? 0 : 1;
}
