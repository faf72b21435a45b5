/* Loads the simulator library as a client does, resolves the eleven exports
 * and reads the driver name of controller 0 (every controller, port order).
 *
 *   sim_library_smoke LIBRARY DRIVER   controller 0 has that driver name
 *   sim_library_smoke LIBRARY          there is no controller: every query is 10
 *
 * The machine is the one TLXSCAN_MACHINE names. Exit status 0 when the
 * library answers as expected. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "tlxscan.h"

static const char* const export_names[] = {
    "CleanUpScsi",         "GetScsiBus",    "GetScsiBusEx",    "GetScsiController",
    "GetScsiControllerEx", "GetScsiDevice", "GetScsiDeviceEx", "GetScsiDisk",
    "GetScsiDiskEx",       "GetScsiLun",    "GetScsiLunEx"};

int main(int argc, char** argv) {
  uint8_t record[TLXSCAN_CONTROLLER_RECORD_SIZE];
  const uint8_t key[4] = {0, 0, 0, 0};
  TLXSCAN_QUERY_EX_FUNCTION get_controller;
  TLXSCAN_QUERY_EX_FUNCTION get_lun;
  TLXSCAN_CLEAN_UP_FUNCTION clean_up;
  const char* expected = argc > 2 ? argv[2] : NULL;
  void* library;
  uint32_t status;
  size_t i;

  if (argc < 2) return 2;
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  for (i = 0; i < sizeof export_names / sizeof export_names[0]; ++i) {
    if (dlsym(library, export_names[i]) == NULL) {
      fprintf(stderr, "no export %s\n", export_names[i]);
      return 1;
    }
  }
  *(void**)&get_controller = dlsym(library, "GetScsiControllerEx");
  *(void**)&get_lun = dlsym(library, "GetScsiLunEx");
  *(void**)&clean_up = dlsym(library, "CleanUpScsi");

  memset(record, 0, sizeof record);
  status = get_controller(record, key, TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET,
                          TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH, 2);
  if (expected == NULL) {
    uint8_t lun[TLXSCAN_LUN_RECORD_SIZE];
    if (status != TLXSCAN_QUERY_NOT_FOUND ||
        get_lun(lun, key, 0, TLXSCAN_LUN_RECORD_SIZE, 2) != TLXSCAN_QUERY_NOT_FOUND) {
      fprintf(stderr, "expected no controller, controller query returned %u\n", status);
      return 1;
    }
  } else if (status != TLXSCAN_QUERY_OK ||
             strncmp((const char*)record + TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, expected,
                     TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH) != 0) {
    fprintf(stderr, "controller 0: status %u, driver \"%.*s\", expected \"%s\"\n", status,
            TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH,
            (const char*)record + TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, expected);
    return 1;
  }
  clean_up();
  /* The library stays loaded (its simulated ASPI manager may run): this must not crash. */
  dlclose(library);
  return 0;
}
