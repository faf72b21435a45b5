// Posts the library's broadcast "TLXNFY:  Device info requested" (wParam 4,
// lParam 0) to every top-level window, as a query does when a Condition
// changes, every 200 ms for the given seconds: the package check runs it
// beside examples/c, which must receive it.
//   tlxscan_post_broadcast SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tlxscan.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 2;
  const UINT message = RegisterWindowMessageA(TLXSCAN_DEVICE_INFO_MESSAGE);
  if (message == 0) {
    std::printf("post_broadcast: RegisterWindowMessageA failed (error %lu)\n", GetLastError());
    return 1;
  }
  for (int i = 0; i < seconds * 5; ++i) {
    PostMessageA(HWND_BROADCAST, message, 4, 0);
    Sleep(200);
  }
  return 0;
}
