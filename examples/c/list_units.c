/* Lists every logical unit that tlxscan finds, with its vendor, product,
 * serial number and unit status, then waits a few seconds for the library's
 * broadcast "TLXNFY:  Device info requested", reading the units' Conditions
 * again every second (a query is what broadcasts a change), and lists the
 * tree again after each broadcast.
 *
 *   list_units [SECONDS [LIBRARY]]     (default 5 s; tlxscan.dll, or
 *                                       libtlxscan-sim.so where there is no Windows)
 *
 * The library is loaded at run time, as a client that must also run where it
 * is missing would do: LoadLibraryA on Windows, dlopen elsewhere. The
 * simulator library (tlxscan-sim.dll, libtlxscan-sim.so) answers the same
 * way from the machine file that TLXSCAN_MACHINE names
 * (its page, testing-clients.md, is in the docs folder of the 64-bit package).
 * Build with mingw-w64:
 *   i686-w64-mingw32-gcc -std=c99 -I PACKAGE/include list_units.c -o list_units.exe
 * and put list_units.exe beside tlxscan.dll (a LIBRARY without a folder is
 * loaded from the program's own folder); on Linux:
 *   cc -std=c99 -I PACKAGE/include list_units.c -o list_units -ldl
 * Exit status 0, or 1 when the library cannot be loaded or the broadcast
 * cannot be listened for.
 */
#if defined(_WIN32)
#include <windows.h>
#else
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tlxscan.h"

/* Selector 2: every controller, numbered in port order (SCSI and IDE alike). */
#define ALL_CONTROLLERS 2u

typedef void (*export_function)(void);

static TLXSCAN_QUERY_EX_FUNCTION get_controller;
static TLXSCAN_QUERY_EX_FUNCTION get_device;
static TLXSCAN_QUERY_EX_FUNCTION get_lun;
static int broadcasts;
static int list_again; /* a broadcast came since the tree was last listed */

static int list_units(int print);

static void on_broadcast(unsigned w_param) {
  ++broadcasts;
  list_again = 1;
  printf("broadcast received (wParam %u): query the tree again\n", w_param);
  fflush(stdout);
}

/* Every second while waiting: the Conditions read again (which is what
 * broadcasts a change), and the tree listed when a broadcast came. */
static void poll_units(void) {
  const int print = list_again;
  list_again = 0;
  list_units(print);
  fflush(stdout);
}

/* What differs between Windows and the rest: loading the library, and how
 * the broadcast reaches this process. wait_for_broadcasts() returns after
 * `seconds`, calling on_broadcast() for each broadcast and poll_units()
 * every second meanwhile. */
#if defined(_WIN32)

#define DEFAULT_LIBRARY "tlxscan.dll"
#define POLL_TIMER 1
#define END_TIMER 2

static UINT device_info_message;
static HWND listener;

/* A bare name is loaded from this program's own folder only, never through
 * the search path: the current folder or PATH could hold a planted DLL. */
static void* load_library(const char* name) {
  char path[MAX_PATH];
  DWORD length;
  char* slash;
  if (strchr(name, '\\') != NULL || strchr(name, '/') != NULL) return (void*)LoadLibraryA(name);
  length = GetModuleFileNameA(NULL, path, sizeof path);
  if (length == 0 || length >= sizeof path) return NULL;
  slash = strrchr(path, '\\');
  if (slash == NULL || (size_t)(slash + 1 - path) + strlen(name) >= sizeof path) return NULL;
  strcpy(slash + 1, name);
  return (void*)LoadLibraryA(path);
}

static export_function find_export(void* library, const char* name) {
  return (export_function)GetProcAddress((HMODULE)library, name);
}

static void unload_library(void* library) {
  FreeLibrary((HMODULE)library);
}

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == device_info_message && message != 0) {
    on_broadcast((unsigned)w);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

/* A hidden top-level window: HWND_BROADCAST reaches top-level windows only, so
 * a message-only window would never see the broadcast. */
static int start_listener(void) {
  WNDCLASSA window_class;
  device_info_message = RegisterWindowMessageA(TLXSCAN_DEVICE_INFO_MESSAGE);
  ZeroMemory(&window_class, sizeof window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleA(NULL);
  window_class.lpszClassName = "tlxscan_list_units";
  if (RegisterClassA(&window_class) != 0) {
    listener = CreateWindowExA(0, window_class.lpszClassName, "list_units", WS_OVERLAPPED, 0, 0, 0,
                               0, NULL, NULL, window_class.hInstance, NULL);
  }
  if (listener == NULL) {
    fprintf(stderr, "list_units: cannot create a window (error %lu)\n", GetLastError());
    return 0;
  }
  return 1;
}

static void wait_for_broadcasts(int seconds) {
  MSG message;
  SetTimer(listener, POLL_TIMER, 1000u, NULL);
  SetTimer(listener, END_TIMER, (UINT)seconds * 1000u, NULL);
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == listener) {
      if (message.wParam == END_TIMER) break;
      poll_units();
      continue;
    }
    DispatchMessageA(&message);
  }
}

static void stop_listener(void) {
  DestroyWindow(listener);
}

#else

#define DEFAULT_LIBRARY "libtlxscan-sim.so"

/* The simulator library writes a line per broadcast to the descriptor that
 * TLXSCAN_BROADCAST_FD names: "TLXNFY:  Device info requested wParam=4 lParam=0". */
static int broadcast_pipe[2] = {-1, -1};

static void* load_library(const char* name) {
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

static export_function find_export(void* library, const char* name) {
  export_function function;
  void* address = dlsym(library, name);
  memcpy(&function, &address, sizeof function);
  return address != NULL ? function : NULL;
}

static void unload_library(void* library) {
  dlclose(library);
}

static int start_listener(void) {
  char number[16];
  if (pipe(broadcast_pipe) != 0) {
    fprintf(stderr, "list_units: cannot create a pipe (%s)\n", strerror(errno));
    return 0;
  }
  snprintf(number, sizeof number, "%d", broadcast_pipe[1]);
  return setenv("TLXSCAN_BROADCAST_FD", number, 1) == 0;
}

/* Reads what is in the pipe now, a byte at a time, and never waits. */
static void read_broadcasts(void) {
  static char line[256];
  static size_t used;
  struct pollfd ready = {0, POLLIN, 0};
  char byte;
  ready.fd = broadcast_pipe[0];
  while (poll(&ready, 1, 0) == 1 && read(broadcast_pipe[0], &byte, 1) == 1) {
    if (byte != '\n') {
      if (used < sizeof line - 1) line[used++] = byte;
      continue;
    }
    line[used] = 0;
    used = 0;
    if (strncmp(line, TLXSCAN_DEVICE_INFO_MESSAGE " ", strlen(TLXSCAN_DEVICE_INFO_MESSAGE) + 1) ==
        0) {
      const char* w_param = strstr(line, " wParam=");
      on_broadcast(w_param ? (unsigned)strtoul(w_param + 8, NULL, 10) : 0u);
    }
  }
}

static long milliseconds_now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void wait_for_broadcasts(int seconds) {
  const long end = milliseconds_now() + (long)seconds * 1000;
  long next_poll = milliseconds_now() + 1000;
  for (;;) {
    struct pollfd ready = {0, POLLIN, 0};
    const long now = milliseconds_now();
    const long until = next_poll < end ? next_poll : end;
    ready.fd = broadcast_pipe[0];
    if (poll(&ready, 1, until > now ? (int)(until - now) : 0) == 1) {
      read_broadcasts();
      continue;
    }
    if (milliseconds_now() >= end) break;
    if (milliseconds_now() >= next_poll) {
      poll_units();
      next_poll += 1000;
    }
  }
}

static void stop_listener(void) {
  close(broadcast_pipe[0]);
  close(broadcast_pipe[1]);
}

#endif

/* A text field is padded with zero bytes, or fills its width without one;
 * INQUIRY pads its strings with spaces. Printed without either padding. */
static void print_text(const char* label, const uint8_t* record, int offset, int width) {
  const char* text = (const char*)record + offset;
  int length = 0;
  while (length < width && text[length] != 0) ++length;
  while (length > 0 && text[length - 1] == ' ') --length;
  printf("  %s \"%.*s\"", label, length, text);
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
 * bus is bus 0; target ids and LUNs are single bytes. Prints what it finds
 * when `print` is set. */
static int list_units(int print) {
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
    if (print) {
      printf("controller %u:", c);
      print_text("description", controller, TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET,
                 TLXSCAN_CONTROLLER_DESCRIPTION_WIDTH);
      print_text("driver", controller, TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET,
                 TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH);
      printf("\n");
    }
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
          if (print) print_lun(key, lun);
          ++units;
        }
      }
      key[3] = 0;
    }
    key[2] = 0;
  }
  if (print) printf("%d logical unit(s)\n", units);
  return units;
}

static export_function resolve(void* library, const char* name) {
  export_function address = find_export(library, name);
  if (address == NULL) fprintf(stderr, "list_units: the library has no export %s\n", name);
  return address;
}

int main(int argc, char** argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 5;
  const char* name = argc > 2 ? argv[2] : DEFAULT_LIBRARY;
  void* library;
  TLXSCAN_CLEAN_UP_FUNCTION clean_up;

  if (seconds < 0) seconds = 0;
  /* The listener exists before the first query, which may already broadcast. */
  if (!start_listener()) return 1;
  library = load_library(name);
  if (library == NULL) {
    fprintf(stderr, "list_units: cannot load %s\n", name);
    stop_listener();
    return 1;
  }
  get_controller = (TLXSCAN_QUERY_EX_FUNCTION)resolve(library, "GetScsiControllerEx");
  get_device = (TLXSCAN_QUERY_EX_FUNCTION)resolve(library, "GetScsiDeviceEx");
  get_lun = (TLXSCAN_QUERY_EX_FUNCTION)resolve(library, "GetScsiLunEx");
  clean_up = (TLXSCAN_CLEAN_UP_FUNCTION)resolve(library, "CleanUpScsi");
  if (get_controller == NULL || get_device == NULL || get_lun == NULL || clean_up == NULL) {
    unload_library(library);
    stop_listener();
    return 1;
  }

  list_units(1);
  printf("waiting %d s for \"%s\"\n", seconds, TLXSCAN_DEVICE_INFO_MESSAGE);
  fflush(stdout);
  wait_for_broadcasts(seconds);
  if (list_again) list_units(1);
  printf("%d broadcast(s) received\n", broadcasts);

  clean_up();
  unload_library(library);
  stop_listener();
  return 0;
}
