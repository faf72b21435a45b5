// The registry: keys by path, value queries, key bookkeeping, and the port
// entries Machine::AddPort writes.
#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace tlx::sim {
namespace {

using namespace testing;

// Exercises the simulated registry through calls shaped like the Windows ones, which return their
// status directly. Tests start from SmallMachine, whose port entries AddPort has written, open
// keys by path and then query values through the key handles. Sizes, types and raw bytes are
// compared, and the resource list is decoded at its offsets. Open keys and misuses are counted by
// the SimMachine, so tests that check those counts depend on closing what they opened.
constexpr const char* kPort0 = "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0";

// Opens with read access and passes the status through unchanged, so tests can compare failures as
// well as successes.
std::int32_t OpenKey(SimMachine& sim, win::HKey parent, const char* path, win::HKey* key) {
  return sim.RegOpenKeyExA(parent, path, win::kKeyRead, key);
}

// Paths match without regard to case and only at whole components: HARDWARE\\DEVICEMAP opens
// although it is merely part of a longer key, while HARDWARE\\DEVICE gives 2, file not found.
TEST(Registry, KeysOpenByPathPrefixOrRelativeToAnOpenKey) {
  SimMachine sim(SmallMachine());
  struct Case {
    const char* path;
    std::int32_t result;
  };
  const Case cases[] = {
      {"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0", 0},
      {"hardware\\devicemap\\SCSI\\scsi port 0", 0},
      {"HARDWARE\\DEVICEMAP", 0},  // a prefix of a listed key
      {"HARDWARE\\DEVICE", 2},     // not at a backslash
      {"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1", 2},
      {"HARDWARE\\RESOURCEMAP\\ScsiAdapter\\aic78xx", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    win::HKey key = 0;
    EXPECT_EQ(OpenKey(sim, win::kHkeyLocalMachine, c.path, &key), c.result);
    // Only a successful open yields a key. Closing after a failure would count as a misuse and
    // spoil the check at the end.
    if (c.result == 0) {
      EXPECT_EQ(sim.RegCloseKey(key), 0);
    }
  }
  win::HKey scsi = 0;
  win::HKey port = 0;
  ASSERT_EQ(OpenKey(sim, win::kHkeyLocalMachine, "HARDWARE\\DEVICEMAP\\Scsi", &scsi), 0);
  ASSERT_EQ(OpenKey(sim, scsi, "Scsi Port 0", &port), 0);
  std::uint32_t size = 0;
  // Without a data buffer the query succeeds and just reports the size needed: seven characters
  // and the terminating zero make 8.
  EXPECT_EQ(sim.RegQueryValueExA(port, "Driver", nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 8u);
  // The log shows the full path, even though the key was opened relative to another one.
  EXPECT_EQ(sim.Log().back().target, std::string(kPort0) + "\\Driver");
  sim.RegCloseKey(port);
  sim.RegCloseKey(scsi);
  EXPECT_EQ(sim.OpenKeys(), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

TEST(Registry, QueriesReportSizesTypesAndMoreData) {
  Machine machine = SmallMachine();
  // Three bytes without a terminating zero; the query must return them as stored and not add one.
  machine.SetValue(kPort0, "Unterminated", RegistryValue{win::kRegSz, {'a', 'b', 'c'}});
  SimMachine sim(machine);
  win::HKey key = 0;
  ASSERT_EQ(OpenKey(sim, win::kHkeyLocalMachine, kPort0, &key), 0);

  std::uint8_t buffer[16] = {};
  std::uint32_t type = 0;
  // Too small for the 8-byte value, so the call fails but still reports the size needed.
  std::uint32_t size = 4;
  EXPECT_EQ(sim.RegQueryValueExA(key, "driver", &type, buffer, &size), win::kErrorMoreData);
  EXPECT_EQ(size, 8u);  // "aic78xx" and its terminating zero

  // The size is the capacity on the way in and the byte count on the way out, so it is set again
  // before each query. Otherwise the 3 left by the unterminated value would become the next
  // capacity.
  size = sizeof buffer;
  ASSERT_EQ(sim.RegQueryValueExA(key, "Driver", &type, buffer, &size), 0);
  EXPECT_EQ(type, win::kRegSz);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "aic78xx");

  size = sizeof buffer;
  ASSERT_EQ(sim.RegQueryValueExA(key, "IOAddress", &type, buffer, &size), 0);
  EXPECT_EQ(type, win::kRegDword);
  EXPECT_EQ(ByteReader(buffer, size).U32Le(0), 0xE800u);

  size = sizeof buffer;
  ASSERT_EQ(sim.RegQueryValueExA(key, "Unterminated", nullptr, buffer, &size), 0);
  EXPECT_EQ(size, 3u);

  size = sizeof buffer;
  EXPECT_EQ(sim.RegQueryValueExA(key, "Missing", &type, buffer, &size), win::kErrorFileNotFound);
  sim.RegCloseKey(key);
}

TEST(Registry, AddPortWritesTheResourceList) {
  SimMachine sim(SmallMachine());
  win::HKey key = 0;
  ASSERT_EQ(
      OpenKey(sim, win::kHkeyLocalMachine, "HARDWARE\\RESOURCEMAP\\ScsiAdapter\\AIC78XX", &key), 0);
  std::uint8_t buffer[256] = {};
  std::uint32_t type = 0;
  std::uint32_t size = sizeof buffer;
  // The backslashes belong to the value name; it is not a path to a further key.
  ASSERT_EQ(sim.RegQueryValueExA(key, "\\Device\\ScsiPort0.Raw", &type, buffer, &size), 0);
  EXPECT_EQ(type, win::kRegResourceList);
  const ByteReader list(buffer, size);
  EXPECT_EQ(list.U32Le(win::resource_list::kCount), 1u);
  EXPECT_EQ(list.U32Le(win::resource_list::kFirstInterfaceType), win::resource_list::kPciBus);
  // The count of descriptors is at 16, so the first descriptor starts at 20. Its type and flags
  // take four bytes, which puts the start of the range at 24; it equals the IOAddress value.
  EXPECT_EQ(list.U32Le(16), 2u);  // partial descriptors
  EXPECT_EQ(list.U8(20), 1);      // the port range
  EXPECT_EQ(list.U32Le(24), 0xE800u);
  sim.RegCloseKey(key);
}

TEST(Registry, KeysAreTrackedLikeHandles) {
  SimMachine sim(SmallMachine());
  win::HKey first = 0;
  win::HKey second = 0;
  ASSERT_EQ(OpenKey(sim, win::kHkeyLocalMachine, kPort0, &first), 0);
  ASSERT_EQ(OpenKey(sim, win::kHkeyLocalMachine, kPort0, &second), 0);
  // Opening the same path twice gives two separate handles, and closing one must leave the other
  // open.
  EXPECT_NE(first, second);
  EXPECT_EQ(sim.OpenKeys(), 2u);
  EXPECT_EQ(sim.RegCloseKey(first), 0);
  EXPECT_EQ(sim.RegCloseKey(first), win::kErrorInvalidHandle);
  std::uint32_t size = 0;
  EXPECT_EQ(sim.RegQueryValueExA(first, "Driver", nullptr, nullptr, &size),
            win::kErrorInvalidHandle);
  EXPECT_EQ(sim.RegCloseKey(0x1234), win::kErrorInvalidHandle);
  // The three misuses are the second close, the query on the closed key and the close of a number
  // that was never a key. The count is taken before the CloseHandle call below.
  EXPECT_EQ(sim.Misuses().size(), 3u);
  EXPECT_EQ(sim.OpenKeys(), 1u);
  // A key is not a file handle.
  EXPECT_FALSE(sim.CloseHandle(second));
  EXPECT_EQ(sim.OpenKeys(), 1u);
}

}  // namespace
}  // namespace tlx::sim
