/* Lists every logical unit that tlxscan.dll finds, with its vendor, product,
 * serial number and unit status, then waits a few seconds for the library's
 * broadcast "TLXNFY:  Device info requested".
 *
 *   list_units [SECONDS]     (default 5)
 *
 * The DLL is loaded at run time with LoadLibraryA, as a client that must also
 * run where the library is missing would do. Build with mingw-w64:
 *   i686-w64-mingw32-gcc -std=c99 -I PACKAGE/include list_units.c -o list_units.exe
 * and put list_units.exe beside tlxscan.dll. Exit status 0, or 1 when the
 * library cannot be loaded or the window for the broadcast cannot be created.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "tlxscan.h"

/* Selector 2: every controller, numbered in port order (SCSI and IDE alike). */
#define ALL_CONTROLLERS 2u

static TLXSCAN_QUERY_EX_FUNCTION get_controller;
static TLXSCAN_QUERY_EX_FUNCTION get_device;
static TLXSCAN_QUERY_EX_FUNCTION get_lun;
static UINT device_info_message;
static int broadcasts;

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == device_info_message && message != 0) {
    ++broadcasts;
    printf("broadcast received (wParam %u): query the tree again\n", (unsigned)w);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

/* A hidden top-level window: HWND_BROADCAST reaches top-level windows only, so
 * a message-only window would never see the broadcast. */
static HWND create_listener(void) {
  WNDCLASSA window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleA(NULL);
  window_class.lpszClassName = "tlxscan_list_units";
  if (RegisterClassA(&window_class) == 0) return NULL;
  return CreateWindowExA(0, window_class.lpszClassName, "list_units", WS_OVERLAPPED, 0, 0, 0, 0,
                         NULL, NULL, window_class.hInstance, NULL);
}

static FARPROC resolve(HMODULE library, const char* name) {
  FARPROC address = GetProcAddress(library, name);
  if (address == NULL) fprintf(stderr, "list_units: tlxscan.dll has no export %s\n", name);
  return address;
}

/* A text field is padded with zero bytes, or fills its width without one. */
static void print_text(const char* label, const uint8_t* record, int offset, int width) {
  printf("  %s \"%.*s\"", label, width, (const char*)record + offset);
}

static uint32_t read_u32(const uint8_t* bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
         (uint32_t)bytes[3] << 24;
}

static void print_lun(const uint8_t key[4], const uint8_t* lun) {
  printf("controller %u target %u lun %u: type %u", key[0], key[2], key[3],
         lun[TLXSCAN_LUN_DEVICE_TYPE_OFFSET]);
  print_text("vendor", lun, TLXSCAN_LUN_VENDOR_ID_OFFSET, TLXSCAN_LUN_VENDOR_ID_WIDTH);
  print_text("product", lun, TLXSCAN_LUN_PRODUCT_ID_OFFSET, TLXSCAN_LUN_PRODUCT_ID_WIDTH);
  print_text("serial", lun, TLXSCAN_LUN_SERIAL_NUMBER_OFFSET, TLXSCAN_LUN_SERIAL_NUMBER_WIDTH);
  printf("  unit status %u  condition %u  failure prediction %s\n",
         lun[TLXSCAN_LUN_UNIT_STATUS_OFFSET], lun[TLXSCAN_LUN_CONDITION_OFFSET],
         read_u32(lun + TLXSCAN_LUN_IE_SUPPORTED_OFFSET) ? "yes" : "no");
}

/* Walks controller keys 0, 1, ... up to the first that names nothing; every
 * bus is bus 0; target ids and LUNs are single bytes. */
static int list_units(void) {
  uint8_t controller[TLXSCAN_CONTROLLER_RECORD_SIZE];
  uint8_t device[TLXSCAN_DEVICE_RECORD_SIZE];
  uint8_t lun[TLXSCAN_LUN_RECORD_SIZE];
  uint8_t key[4] = {0, 0, 0, 0};
  int units = 0;
  unsigned c, t, l;

  for (c = 0; c < 256; ++c) {
    key[0] = (uint8_t)c;
    if (get_controller(controller, key, TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET,
                       TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH + TLXSCAN_CONTROLLER_DESCRIPTION_WIDTH,
                       ALL_CONTROLLERS) != TLXSCAN_QUERY_OK) {
      break;
    }
    printf("controller %u: \"%.*s\" (%.*s)\n", c, TLXSCAN_CONTROLLER_DESCRIPTION_WIDTH,
           (const char*)controller + TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET,
           TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH,
           (const char*)controller + TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET);
    for (t = 0; t < 256; ++t) {
      key[2] = (uint8_t)t;
      if (get_device(device, key, TLXSCAN_DEVICE_STATUS_OFFSET, TLXSCAN_DEVICE_STATUS_WIDTH,
                     ALL_CONTROLLERS) != TLXSCAN_QUERY_OK) {
        continue;
      }
      for (l = 0; l < 256; ++l) {
        key[3] = (uint8_t)l;
        /* The whole record: the Condition may broadcast when it changed. */
        if (get_lun(lun, key, 0, TLXSCAN_LUN_RECORD_SIZE, ALL_CONTROLLERS) == TLXSCAN_QUERY_OK) {
          print_lun(key, lun);
          ++units;
        }
      }
      key[3] = 0;
    }
    key[2] = 0;
  }
  return units;
}

int main(int argc, char** argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 5;
  HMODULE library;
  HWND listener;
  MSG message;
  TLXSCAN_CLEAN_UP_FUNCTION clean_up;
  int units;

  library = LoadLibraryA("tlxscan.dll");
  if (library == NULL) {
    fprintf(stderr, "list_units: cannot load tlxscan.dll (error %lu)\n", GetLastError());
    return 1;
  }
  get_controller =
      (TLXSCAN_QUERY_EX_FUNCTION)(void (*)(void))resolve(library, "GetScsiControllerEx");
  get_device = (TLXSCAN_QUERY_EX_FUNCTION)(void (*)(void))resolve(library, "GetScsiDeviceEx");
  get_lun = (TLXSCAN_QUERY_EX_FUNCTION)(void (*)(void))resolve(library, "GetScsiLunEx");
  clean_up = (TLXSCAN_CLEAN_UP_FUNCTION)(void (*)(void))resolve(library, "CleanUpScsi");
  if (get_controller == NULL || get_device == NULL || get_lun == NULL || clean_up == NULL) {
    FreeLibrary(library);
    return 1;
  }

  /* The listener exists before the first query, which may already broadcast. */
  device_info_message = RegisterWindowMessageA(TLXSCAN_DEVICE_INFO_MESSAGE);
  listener = create_listener();
  if (listener == NULL) {
    fprintf(stderr, "list_units: cannot create a window (error %lu)\n", GetLastError());
    FreeLibrary(library);
    return 1;
  }

  units = list_units();
  printf("%d logical unit(s)\n", units);

  printf("waiting %d s for \"%s\"\n", seconds, TLXSCAN_DEVICE_INFO_MESSAGE);
  fflush(stdout);
  SetTimer(listener, 1, (UINT)(seconds > 0 ? seconds : 0) * 1000u, NULL);
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    if (message.message == WM_TIMER) break;
    DispatchMessageA(&message);
  }
  printf("%d broadcast(s) received\n", broadcasts);

  DestroyWindow(listener);
  clean_up();
  FreeLibrary(library);
  return 0;
}
