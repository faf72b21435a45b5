// Prints the version resource of each file named on the command line, the way
// Windows' file properties read it: the fixed file and product versions, then
// the strings of the first translation. Exit status 1 when a file has none.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// False means the resource or its translation table is missing; in the latter case the fixed
// versions are already printed.
bool Print(const char* file) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(file, &handle);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(file, 0, size, data.data())) return false;

  // VerQueryValueA hands back pointers into data, not copies, so the buffer must stay alive and
  // unresized while they are used.
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  std::printf("%s\n", file);
  // Each DWORD packs two 16-bit parts, high word first: MS 0x00010002 with LS 0x00030004 prints
  // 1.2.3.4.
  std::printf("  fixed file version %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
              LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
              LOWORD(fixed->dwFileVersionLS));
  std::printf("  fixed product version %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
              LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
              LOWORD(fixed->dwProductVersionLS));
  std::printf("  file type %lu\n", static_cast<unsigned long>(fixed->dwFileType));

  // Four bytes are one language and code page pair, the two WORDs read below.
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
    return false;
  }
  const auto* translation = static_cast<const WORD*>(value);
  const char* names[] = {"ProductName",     "ProductVersion", "FileVersion",
                         "FileDescription", "LegalCopyright", "OriginalFilename"};
  for (const char* name : names) {
    char path[64];
    // The table's key is eight zero-padded hex digits: 0x0409 and 0x04B0 give
    // \StringFileInfo\040904b0\ProductName. The longest path, 41 characters, fits.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0],
                  translation[1], name);
    // An absent string prints as blank and does not fail the file.
    const char* text = "";
    if (VerQueryValueA(data.data(), path, &value, &length) && length > 0) {
      text = static_cast<const char*>(value);
    }
    std::printf("  %s: %s\n", name, text);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    // One failure does not stop the loop, and later successes leave the status at 1.
    if (!Print(argv[i])) {
      std::printf("%s: no version resource\n", argv[i]);
      status = 1;
    }
  }
  return status;
}
