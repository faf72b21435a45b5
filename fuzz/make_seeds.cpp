// Writes the seed corpora of the simulator-driven targets from the example
// machine files: tlxscan_fuzz_make_seeds <examples folder> <corpus folder>.
// Each example machine gives the machine and machine_file targets one seed,
// and the focused targets one seed for each reply of its kind it holds; each
// example scenario is a seed of the scenario target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "byte_writer.h"
#include "fuzz_input.h"
#include "machine_codec.h"
#include "machine_file.h"
#include "platform/win_types.h"
#include "sim_machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

bool Write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// After the first walk: step past every cache life, walk again, clean up and
// walk once more, so that the seeds reach the refresh and the rebuild.
Bytes Script() {
  Bytes bytes;
  tlx::fuzz::ByteWriter out(bytes);
  out.U8(1);  // advance the clock
  out.U16(31);
  out.U8(0);  // walk
  out.U8(3);  // clean up
  out.U8(0);  // walk
  return bytes;
}

Bytes WithScript(Bytes bytes) {
  const Bytes script = Script();
  bytes.insert(bytes.end(), script.begin(), script.end());
  return bytes;
}

// The inquiry data each port of the machine returns, as the simulator builds them.
std::vector<Bytes> PortInquiryData(const tlx::sim::Machine& machine) {
  std::vector<Bytes> all;
  tlx::sim::SimMachine simulated(machine);
  for (const auto& [number, port] : machine.ports) {
    const std::string name = "\\\\.\\scsi" + std::to_string(number) + ":";
    const tlx::win::Handle handle = simulated.CreateFileA(
        name.c_str(), tlx::win::kGenericRead | tlx::win::kGenericWrite,
        tlx::win::kFileShareRead | tlx::win::kFileShareWrite, tlx::win::kOpenExisting, 0);
    if (handle == tlx::win::kInvalidHandleValue) continue;
    Bytes buffer(tlx::win::kInquiryDataBufferSize);
    std::uint32_t returned = 0;
    if (simulated.DeviceIoControl(handle, tlx::win::kIoctlScsiGetInquiryData, nullptr, 0,
                                  buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                  &returned)) {
      buffer.resize(returned);
      all.push_back(buffer);
    }
    simulated.CloseHandle(handle);
  }
  return all;
}

class SeedWriter {
 public:
  SeedWriter(fs::path corpus, std::string stem)
      : corpus_(std::move(corpus)), stem_(std::move(stem)) {}

  bool Add(const std::string& target, const Bytes& bytes) {
    return Write(corpus_ / target / (stem_ + "-" + std::to_string(counts_[target]++)), bytes);
  }

 private:
  fs::path corpus_;
  std::string stem_;
  std::map<std::string, int> counts_;
};

bool WriteFocusedSeeds(const tlx::sim::Machine& machine, SeedWriter& seeds) {
  bool ok = true;
  for (const auto& [number, port] : machine.ports) {
    for (const tlx::sim::Unit& unit : port.units) {
      if (unit.serialNumberPage) {
        Bytes bytes;
        tlx::fuzz::ByteWriter(bytes).SizedBytes(*unit.serialNumberPage);
        ok = seeds.Add("serial_number", WithScript(bytes)) && ok;
      }
      if (unit.modePage1C || unit.logPage2F) {
        Bytes bytes;
        tlx::fuzz::ByteWriter out(bytes);
        out.U8((unit.modePage1C ? 1 : 0) | (unit.logPage2F ? 2 : 0));
        out.SizedBytes(unit.modePage1C.value_or(Bytes{}));
        out.SizedBytes(unit.logPage2F.value_or(Bytes{}));
        ok = seeds.Add("ie_pages", WithScript(bytes)) && ok;
      }
    }
  }
  for (const auto& [number, drive] : machine.drives) {
    Bytes bytes;
    tlx::fuzz::ByteWriter out(bytes);
    if (drive.rawGeometry) {
      out.U8(1);
      out.SizedBytes(*drive.rawGeometry, 64);
    } else if (drive.geometry) {
      const tlx::sim::Geometry& g = *drive.geometry;
      out.U8(0);
      out.U32(static_cast<std::uint32_t>(g.cylinders));
      out.U32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(g.cylinders) >> 32));
      out.U32(g.mediaType);
      out.U32(g.tracksPerCylinder);
      out.U32(g.sectorsPerTrack);
      out.U32(g.bytesPerSector);
    } else {
      continue;
    }
    ok = seeds.Add("geometry", WithScript(bytes)) && ok;
  }
  for (const Bytes& data : PortInquiryData(machine)) {
    Bytes bytes;
    tlx::fuzz::ByteWriter out(bytes);
    out.U8(0);
    out.LongBytes(data, 600);
    ok = seeds.Add("port_inquiry_data", WithScript(bytes)) && ok;
  }
  // The registry target's slots: port 0 and 1 (driver, address, resource
  // list), then the two cache lives.
  Bytes registry;
  tlx::fuzz::ByteWriter out(registry);
  std::vector<std::pair<std::uint8_t, const tlx::sim::RegistryValue*>> values;
  for (int port = 0; port < 2; ++port) {
    const auto key =
        machine.registry.find("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(port));
    if (key == machine.registry.end()) continue;
    for (const auto& [name, value] : key->second.values) {
      if (name == "Driver") values.emplace_back(port * 3, &value);
      if (name == "IOAddress") values.emplace_back(port * 3 + 1, &value);
    }
  }
  const auto config = machine.registry.find("Software\\Talvex\\Orvanta\\Tlxscan");
  if (config != machine.registry.end()) {
    for (const auto& [name, value] : config->second.values) {
      if (name == "MaxSecondsToCacheScsiStatus") values.emplace_back(6, &value);
      if (name == "MaxSecondsToCacheScsiSize") values.emplace_back(7, &value);
    }
  }
  if (values.size() > 8) values.resize(8);
  out.U8(static_cast<std::uint32_t>(values.size()));
  for (const auto& [slot, value] : values) {
    out.U8(slot);
    out.U8(7);  // any type: the value's own
    out.U32(value->type);
    out.LongBytes(value->data, 1024);
  }
  ok = seeds.Add("registry", WithScript(registry)) && ok;
  return ok;
}

// A machine with an ASPI manager once more for each other way the manager
// completes its requests: the same units reached through every wait and
// abort of the library.
bool WriteCompletionSeeds(const tlx::sim::Machine& machine, const fs::path& folder,
                          const std::string& stem) {
  using tlx::sim::AspiCompletion;
  if (!machine.aspi.installed) return true;
  const std::pair<AspiCompletion, const char*> modes[] = {
      {AspiCompletion::Immediate, "immediate"}, {AspiCompletion::Error, "error"},
      {AspiCompletion::Posted, "posted"},       {AspiCompletion::Polled, "polled"},
      {AspiCompletion::Never, "never"},         {AspiCompletion::AfterAbort, "after-abort"}};
  for (const auto& [mode, name] : modes) {
    if (mode == machine.aspi.completion) continue;
    tlx::sim::Machine variant = machine;
    variant.aspi.completion = mode;
    if (!Write(folder / (stem + "-" + name), WithScript(tlx::fuzz::EncodeMachine(variant)))) {
      return false;
    }
  }
  return true;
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
    if (entry.path().extension() == ".replay") {
      std::ifstream text(entry.path(), std::ios::binary);
      const Bytes script((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
      if (!Write(corpus / "scenario" / entry.path().filename(), script)) return 1;
      continue;
    }
    if (entry.path().extension() != ".json") continue;
    const std::string stem = entry.path().stem().string();
    const tlx::sim::MachineFileResult loaded = tlx::sim::LoadMachineFile(entry.path().string());
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error.ToString().c_str());
      return 1;
    }
    const Bytes machine = tlx::fuzz::EncodeMachine(*loaded.machine);
    // The seed must decode to the example: encoding what it decodes to gives it back.
    tlx::fuzz::FuzzInput input(machine.data(), machine.size());
    if (tlx::fuzz::EncodeMachine(tlx::fuzz::DecodeMachine(input)) != machine || !input.empty()) {
      std::fprintf(stderr, "make_seeds: %s does not encode faithfully\n", stem.c_str());
      return 1;
    }
    std::ifstream text(entry.path(), std::ios::binary);
    const Bytes json((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    SeedWriter seeds(corpus, stem);
    if (!Write(corpus / "machine" / stem, WithScript(machine)) ||
        !Write(corpus / "machine_file" / (stem + ".json"), json) ||
        !WriteFocusedSeeds(*loaded.machine, seeds)) {
      return 1;
    }
    if (!WriteCompletionSeeds(*loaded.machine, corpus / "machine", stem)) return 1;
    ++written;
  }
  std::printf("make_seeds: %d examples\n", written);
  return written > 0 ? 0 : 1;
}
