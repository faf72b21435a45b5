// The capture's round trip as a property: machines generated at random
// within the machine format, each run under the recorder, captured, and
// replayed from the file, give the same records, request log and broadcasts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "capture_round_trip.h"
#include "fuzz_input.h"
#include "machine_codec.h"
#include "machine_file.h"

#ifndef TLXSCAN_ROUND_TRIP_MACHINES
#define TLXSCAN_ROUND_TRIP_MACHINES 300
#endif

namespace tlx::tool::test {
namespace {

// Machines per family: TLXSCAN_ROUND_TRIP_MACHINES in the environment, or
// the build's default (fewer under the sanitizers).
unsigned MachinesPerFamily() {
  if (const char* text = std::getenv("TLXSCAN_ROUND_TRIP_MACHINES")) {
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  }
  return TLXSCAN_ROUND_TRIP_MACHINES;
}

using Encoding = std::vector<std::uint8_t>;

// The example machines in the fuzz decoder's encoding.
std::vector<Encoding> ExampleEncodings(const std::vector<const char*>& paths) {
  std::vector<Encoding> encodings;
  for (const char* path : paths) {
    sim::MachineFileResult loaded = sim::LoadMachineFile(path);
    EXPECT_TRUE(loaded) << loaded.error.ToString();
    if (loaded) encodings.push_back(fuzz::EncodeMachine(*loaded.machine));
  }
  return encodings;
}

// One machine of the family `platformId`: half of them an example's encoding
// with a few bytes changed (a machine much like a real one, with one reply,
// count or flag that is not), half plain random bytes (hostile from the
// first byte on). The decoder bounds every count and length.
sim::Machine Generate(std::mt19937& random, std::uint8_t platformId,
                      const std::vector<Encoding>& examples) {
  Encoding bytes;
  if (random() % 2 == 0 && !examples.empty()) {
    bytes = examples[random() % examples.size()];
    const unsigned changes = 1 + random() % 8;
    for (unsigned i = 0; i < changes && bytes.size() > 1; ++i) {
      const std::size_t at = 1 + random() % (bytes.size() - 1);
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
          break;
        default:
          bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random()));
          break;
      }
    }
  } else {
    bytes.resize(64 + random() % 1024);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  }
  bytes[0] = platformId;  // the decoder's family byte
  fuzz::FuzzInput input(bytes.data(), bytes.size());
  sim::Machine machine = fuzz::DecodeMachine(input);
  // Registry key paths and value names are JSON text in a machine file: bytes
  // that are not UTF-8 cannot be written there (docs/capture.md).
  std::map<std::string, sim::RegistryKey, sim::NoCaseLess> registry;
  const auto ascii = [](std::string text) {
    for (char& c : text) {
      if (static_cast<unsigned char>(c) >= 0x80 || c == 0) c = '?';
    }
    return text;
  };
  for (auto& [path, key] : machine.registry) {
    sim::RegistryKey& copy = registry[ascii(path)];
    for (auto& [name, value] : key.values) copy.values[ascii(name)] = value;
  }
  machine.registry = std::move(registry);
  // What the simulator itself does not answer the same way twice: a
  // direct transfer under an alignment mask the library does not honour
  // (above a page) succeeds or fails with where the heap puts the buffer, and
  // a request completed after its abort is completed on the manager's thread
  // in real time.
  for (auto& [number, port] : machine.ports) port.alignmentMask &= 0xFFF;
  if (machine.aspi.completion == sim::AspiCompletion::AfterAbort) {
    machine.aspi.completion = sim::AspiCompletion::Never;
  }
  return machine;
}

struct Family {
  const char* name;
  std::uint8_t platformId;
  std::vector<const char*> examples;
};

// Names the family in the test's listing, not its bytes.
void PrintTo(const Family& family, std::ostream* out) {
  *out << family.name;
}

class GeneratedMachines : public ::testing::TestWithParam<Family> {};

TEST_P(GeneratedMachines, ReplayFromTheirCaptureAsTheyRan) {
  const Family& family = GetParam();
  const std::vector<Encoding> examples = ExampleEncodings(family.examples);
  std::mt19937 random(20270104u + family.platformId);
  const unsigned count = MachinesPerFamily();
  unsigned failures = 0;
  for (unsigned i = 0; i < count && failures < 3; ++i) {
    const RoundTrip trip = CaptureRoundTrip(Generate(random, family.platformId, examples));
    if (!trip.problem) continue;
    ++failures;
    ADD_FAILURE() << family.name << " machine " << i << " of seed " << 20270104u + family.platformId
                  << ": " << *trip.problem << "\nthe machine's requests:\n"
                  << trip.trace << "captured:\n"
                  << trip.captured;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, GeneratedMachines,
    ::testing::Values(Family{"nt",
                             2,
                             {"examples/nt-server.json", "examples/ide-only.json",
                              "examples/malformed-inquiry.json",
                              "examples/failing-disk-watch.json"}},
                      Family{"aspi", 1, {"examples/win98-aspi.json"}}),
    [](const ::testing::TestParamInfo<Family>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tlx::tool::test
