// Writes the seed corpora of the simulator-driven targets from the example
// machine files: tlxscan_fuzz_make_seeds <examples folder> <corpus folder>.
// Each example becomes one seed per target, named after the example.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "byte_writer.h"
#include "fuzz_input.h"
#include "machine_codec.h"
#include "machine_file.h"

namespace {

namespace fs = std::filesystem;

bool Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// After the first walk: step past every cache life, walk again, clean up and
// walk once more, so that the seeds reach the refresh and the rebuild.
std::vector<std::uint8_t> Script() {
  std::vector<std::uint8_t> bytes;
  tlx::fuzz::ByteWriter out(bytes);
  out.U8(1);  // advance the clock
  out.U16(31);
  out.U8(0);  // walk
  out.U8(3);  // clean up
  out.U8(0);  // walk
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s EXAMPLES CORPUS\n", argv[0]);
    return 64;
  }
  const fs::path examples(argv[1]);
  const fs::path corpus(argv[2]);
  int written = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() != ".json") continue;
    const std::string stem = entry.path().stem().string();
    const tlx::sim::MachineFileResult loaded = tlx::sim::LoadMachineFile(entry.path().string());
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error.ToString().c_str());
      return 1;
    }
    std::vector<std::uint8_t> machine = tlx::fuzz::EncodeMachine(*loaded.machine);
    // The seed must decode to the example: encoding what it decodes to gives it back.
    tlx::fuzz::FuzzInput input(machine.data(), machine.size());
    if (tlx::fuzz::EncodeMachine(tlx::fuzz::DecodeMachine(input)) != machine || !input.empty()) {
      std::fprintf(stderr, "make_seeds: %s does not encode faithfully\n", stem.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> script = Script();
    machine.insert(machine.end(), script.begin(), script.end());
    if (!Write(corpus / "machine" / stem, machine)) return 1;
    ++written;
  }
  std::printf("make_seeds: %d examples\n", written);
  return written > 0 ? 0 : 1;
}
