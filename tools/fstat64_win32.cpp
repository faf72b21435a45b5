// libstdc++'s file streams (behind std::cout) ask msvcrt.dll for _fstat64,
// which it exports only from version 6.10 on; the msvcrt.dll of Windows 95/98
// and NT 4.0 has _fstati64, the same call with 32-bit times. On 32-bit
// Windows this file defines the import slot of _fstat64, so that the linker
// takes it from here, and answers it with _fstati64.
#include <sys/stat.h>

#if !defined(_WIN64)

extern "C" {
// msvcrt.dll's _fstati64 (the 64-bit size and 32-bit times of struct _stat32i64).
extern int(__cdecl* const msvcrtFstati64)(int, struct _stat32i64*) __asm__("__imp___fstati64");
}

namespace {

int __cdecl Fstat64(int descriptor, struct _stat64* status) {
  struct _stat32i64 narrow {};
  const int result = msvcrtFstati64(descriptor, &narrow);
  if (result != 0) return result;
  status->st_dev = narrow.st_dev;
  status->st_ino = narrow.st_ino;
  status->st_mode = narrow.st_mode;
  status->st_nlink = narrow.st_nlink;
  status->st_uid = narrow.st_uid;
  status->st_gid = narrow.st_gid;
  status->st_rdev = narrow.st_rdev;
  status->st_size = narrow.st_size;
  status->st_atime = narrow.st_atime;
  status->st_mtime = narrow.st_mtime;
  status->st_ctime = narrow.st_ctime;
  return 0;
}

}  // namespace

extern "C" {
int(__cdecl* msvcrtFstat64)(int, struct _stat64*) __asm__("__imp___fstat64") = Fstat64;
}

#endif
