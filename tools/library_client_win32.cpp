// Windows: tlxscan.dll is loaded from the folder of tlxscan.exe by its full
// path, never by name: a search by name would also look in the current folder
// and on PATH, where anyone who can write a file could plant a DLL of that
// name in an elevated program. The exports are resolved by their undecorated
// names; unloading the DLL runs its process detach.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library_client.h"
#include "platform/byte_reader.h"

namespace tlx::tool {
namespace {

constexpr DWORD kLongestPath = 32768;  // the longest path Windows has
constexpr const char* kBits = sizeof(void*) == 8 ? "64-bit" : "32-bit";

// The folder of the running program, with its final separator; empty when
// Windows cannot say.
std::string ProgramFolder() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return {};
    // A path that filled the buffer may have been cut short.
    if (length < size) {
      const std::string program(path.data(), length);
      const std::size_t separator = program.find_last_of("\\/");
      return separator == std::string::npos ? std::string() : program.substr(0, separator + 1);
    }
    if (size >= kLongestPath) return {};
    path.resize(size * 2);
  }
}

// The folder as a message names it: without its final separator, but "C:\".
std::string Shown(const std::string& folder) {
  if (folder.size() <= 3) return folder;
  return folder.substr(0, folder.size() - 1);
}

bool IsWrongFormat(DWORD error) {
  switch (error) {
    case ERROR_BAD_FORMAT:                 // Windows 95/98/Me
    case ERROR_INVALID_EXE_SIGNATURE:      // not a PE file
    case ERROR_BAD_EXE_FORMAT:             // another architecture, or no executable at all
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:  // another machine type
      return true;
    default:
      return false;
  }
}

std::string LoadProblem(const std::string& folder, DWORD error) {
  const std::string code = " (Windows error " + std::to_string(error) + ")";
  if (IsWrongFormat(error)) {
    return "tlxscan.dll in " + Shown(folder) + " is not a " + kBits + " DLL" + code + "; put the " +
           kBits + " tlxscan.dll there";
  }
  const std::string path = folder + "tlxscan.dll";
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return "cannot load tlxscan.dll: there is none in " + Shown(folder) + code + "; put the " +
           kBits + " tlxscan.dll beside tlxscan.exe";
  }
  if (error == ERROR_MOD_NOT_FOUND) {
    return "cannot load tlxscan.dll in " + Shown(folder) + code + ": a DLL it imports is missing";
  }
  return "cannot load tlxscan.dll in " + Shown(folder) + code;
}

template <typename Function>
bool Resolve(HMODULE module, const std::string& folder, const char* name, Function& function,
             std::string* error) {
  const FARPROC address = GetProcAddress(module, name);
  if (!address) {
    if (error && error->empty()) {
      *error = "tlxscan.dll in " + Shown(folder) + " does not export " + name +
               "; it is not a tlxscan library";
    }
    return false;
  }
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
  return true;
}

// The file offset of a relative virtual address, through the section table.
std::optional<std::uint32_t> FileOffset(const ByteReader& image, std::size_t sections,
                                        std::size_t count, std::uint32_t rva) {
  constexpr std::size_t kSectionHeaderSize = 40;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t header = sections + i * kSectionHeaderSize;
    const auto virtualSize = image.U32Le(header + 8);
    const auto virtualAddress = image.U32Le(header + 12);
    const auto rawSize = image.U32Le(header + 16);
    const auto rawOffset = image.U32Le(header + 20);
    if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) return std::nullopt;
    const std::uint32_t span = std::max(*virtualSize, *rawSize);
    if (rva >= *virtualAddress && rva - *virtualAddress < span) {
      return *rawOffset + (rva - *virtualAddress);
    }
  }
  return std::nullopt;
}

// The name in a DLL file's export directory (what its .def's LIBRARY line
// gave it), empty when the file is no DLL with exports.
std::string ExportedName(const std::string& path) {
  constexpr std::streamsize kLargest = 64 << 20;
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  char chunk[65536];
  while (file && static_cast<std::streamsize>(bytes.size()) < kLargest) {
    file.read(chunk, sizeof chunk);
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
  }
  const ByteReader image(bytes.data(), bytes.size());
  const auto peHeader = image.U32Le(0x3C);
  if (!peHeader || image.U32Le(*peHeader) != 0x00004550u) return {};  // "PE\0\0"
  const std::size_t coff = *peHeader + 4;
  const auto sectionCount = image.U16Le(coff + 2);
  const auto optionalSize = image.U16Le(coff + 16);
  const std::size_t optional = coff + 20;
  const auto magic = image.U16Le(optional);
  if (!sectionCount || !optionalSize || !magic) return {};
  // The export directory is the first data directory: at 96 in a PE32
  // optional header, at 112 in a PE32+ one.
  const auto exportRva = image.U32Le(optional + (*magic == 0x20B ? 112 : 96));
  if (!exportRva || *exportRva == 0) return {};
  const std::size_t sections = optional + *optionalSize;
  const auto directory = FileOffset(image, sections, *sectionCount, *exportRva);
  if (!directory) return {};
  const auto nameRva = image.U32Le(*directory + 12);
  if (!nameRva) return {};
  const auto name = FileOffset(image, sections, *sectionCount, *nameRva);
  return name ? image.Text(*name, MAX_PATH) : std::string();
}

}  // namespace

bool SimulatorLibraryBeside() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return false;
  std::string name = ExportedName(folder + "tlxscan.dll");
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return name == "tlxscan-sim.dll";
}

std::unique_ptr<LibraryClient> OpenLibrary(std::string* error) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    if (error) {
      *error = "cannot load tlxscan.dll: the folder of tlxscan.exe is unknown (Windows error " +
               std::to_string(GetLastError()) + ")";
    }
    return nullptr;
  }
  // A full path loads that file and no other. The DLL imports only system
  // DLLs, whose search starts in this same folder.
  const std::string path = folder + "tlxscan.dll";
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    const DWORD problem = GetLastError();
    if (error) *error = LoadProblem(folder, problem);
    return nullptr;
  }
  Exports exports;
  bool ok = Resolve(module, folder, "CleanUpScsi", exports.cleanUp, error);
  const char* names[] = {"GetScsiController", "GetScsiBus", "GetScsiDevice", "GetScsiLun",
                         "GetScsiDisk"};
  for (std::size_t i = 0; i < exports.query.size(); ++i) {
    ok = Resolve(module, folder, names[i], exports.query[i], error) && ok;
    ok = Resolve(module, folder, (std::string(names[i]) + "Ex").c_str(), exports.queryEx[i],
                 error) &&
         ok;
  }
  if (!ok) {
    FreeLibrary(module);
    return nullptr;
  }
  return std::make_unique<LibraryClient>(exports, [module] { FreeLibrary(module); });
}

}  // namespace tlx::tool
