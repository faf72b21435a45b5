// What the controller reads from the hardware registry, and how it treats
// registry data it cannot trust: values cut short, texts without a
// terminating zero, driver names that would name another key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

// Each test describes a machine, moves it into Load, queries the controller record and compares
// its fields with what the described registry values should give. The record shows which values
// were accepted; the request log shows which keys and values were asked for, and under what names.
// All registry values have to be in the description before Load, and the log is read after a query
// has made the library look at the registry. A rejected value shows as an empty driver name, I/O
// address 0 or interface type 1, while the controller itself is still found.
constexpr char kResourceMap[] = "HARDWARE\\RESOURCEMAP\\ScsiAdapter\\";

class PortRegistryTest : public LibraryTest {
 protected:
  // The record of the controller of port 0 (selector 2, whatever it is).
  Slice Controller0() { return QueryController(0, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, 2); }

  // The target must match in full. For a value it is the key path, a backslash and the value name.
  bool Requested(const std::string& api, const std::string& target) {
    return Sim().Count(api, target) > 0;
  }
};

TEST_F(PortRegistryTest, KeyAndValueNamesCarryThePortNumberInDecimal) {
  sim::Machine description;
  // Port 10 alone gets 0x6000 + 10 = 0x600A, so the address checked below proves that the
  // two-digit port was read and not port 1 or port 0.
  for (int n = 0; n <= 10; ++n) description.AddPort(n, MakePort("aic78xx", 0x6000 + n, {}, 1));
  Load(std::move(description));
  const Slice slice = QueryController(10);
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), 0x600Au);
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET), 2);

  const std::string deviceMap = "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 10";
  EXPECT_TRUE(Requested("RegOpenKeyExA", deviceMap));
  EXPECT_TRUE(Requested("RegQueryValueExA", deviceMap + "\\Driver"));
  EXPECT_TRUE(Requested("RegQueryValueExA", deviceMap + "\\IOAddress"));
  EXPECT_TRUE(Requested("RegOpenKeyExA", std::string(kResourceMap) + "aic78xx"));
  // The doubled backslash is intended: one joins key and value, the other is the first character
  // of the value name \Device\ScsiPort10.Raw.
  EXPECT_TRUE(Requested("RegQueryValueExA",
                        std::string(kResourceMap) + "aic78xx\\\\Device\\ScsiPort10.Raw"));
  for (const sim::Request& request : Sim().Log()) {
    if (request.api == "RegOpenKeyExA") {
      // Holds for every key opened during the build, not just the two looked up above.
      EXPECT_EQ(request.code, 0x20019u) << request.target;
    }
  }
  // Each key opened must have been closed again by the time the query returns.
  EXPECT_EQ(Sim().OpenKeys(), 0u);
}

TEST_F(PortRegistryTest, InterfaceTypeFromTheFirstResourceDescriptor) {
  struct Case {
    std::uint32_t interfaceType;
    std::uint8_t reported;
  };
  // Types 1, 2 and 5 have codes of their own (2, 3 and 4); 3, 0 and 8 stand for the rest, which
  // fall back to 1.
  const Case cases[] = {{1, 2}, {2, 3}, {5, 4}, {3, 1}, {0, 1}, {8, 1}};
  for (const Case& c : cases) {
    sim::Machine description;
    description.AddPort(0, MakePort("aic78xx", 0x6000, {}, c.interfaceType));
    Load(std::move(description));
    EXPECT_EQ(Controller0().U8(TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET), c.reported)
        << "InterfaceType " << c.interfaceType;
  }
}

TEST_F(PortRegistryTest, MissingDriverLooksUpTheResourceMapItself) {
  sim::Machine description;
  description.AddPort(0, MakePort(std::nullopt, 0x6000));
  // Port 1 makes the parent key exist, so opening it for port 0 can succeed. Its type 5 would be
  // reported as 4; the 1 expected below shows that nothing of port 1 leaks into port 0.
  description.AddPort(1, MakePort("aic78xx", 0x6100, {}, 5));  // the resource map exists
  Load(std::move(description));
  const Slice slice = Controller0();
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), "");
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET), 1);
  // With an empty driver name the path ends at ScsiAdapter, without a trailing backslash.
  EXPECT_TRUE(Requested("RegOpenKeyExA", "HARDWARE\\RESOURCEMAP\\ScsiAdapter"));
  EXPECT_TRUE(
      Requested("RegQueryValueExA", "HARDWARE\\RESOURCEMAP\\ScsiAdapter\\\\Device\\ScsiPort0.Raw"));
}

TEST_F(PortRegistryTest, ValuesTooShortForTheirLayoutCountAsMissing) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", std::nullopt));
  // Two bytes where four are needed. Taken as they are they would give 0x1F0, so the 0 expected
  // below shows that the partial value was dropped.
  description.SetValue(DeviceMapKey(0), "IOAddress", {4, {0xF0, 0x01}});
  // Six bytes end in the middle of the second 32-bit word. Its first byte is 5, so a reader that
  // ignored the length could report 4 instead of 1.
  description.SetValue(std::string(kResourceMap) + "aic78xx", "\\Device\\ScsiPort0.Raw",
                       {8, {1, 0, 0, 0, 5, 0}});
  Load(std::move(description));
  const Slice slice = Controller0();
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), 0u);
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET), 1);
  EXPECT_EQ(QueryController(0, 0, 1, 1).status, TLXSCAN_QUERY_NOT_FOUND) << "not IDE";
}

TEST_F(PortRegistryTest, ValuesLargerThanTheirBufferCountAsMissing) {
  sim::Machine description;
  description.AddPort(0, MakePort(std::nullopt, std::nullopt));
  description.SetValue(DeviceMapKey(0), "Driver", {1, sim::Bytes(300, 'a')});
  // The first four bytes alone would read as 0x1F0. The value must be dropped as a whole, not cut
  // down to the part that fits.
  description.SetValue(DeviceMapKey(0), "IOAddress", {3, {0xF0, 0x01, 0, 0, 0, 0, 0, 0}});
  Load(std::move(description));
  const Slice slice = Controller0();
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), "");
  EXPECT_EQ(slice.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), 0u);
}

TEST_F(PortRegistryTest, DriverTextIsTakenFromTheReturnedBytesOnly) {
  struct Case {
    sim::Bytes value;
    std::string driver;  // as the controller record shows it
    bool ide;
  };
  // The byte count bounds the text and a zero inside it ends the text earlier, so the x after the
  // zero must not show. The 256-byte name is still accepted, but the record field has room for
  // only 13 of its characters.
  const Case cases[] = {
      {sim::Bytes{'a', 't', 'a', 'p', 'i'}, "atapi", true},  // no terminating zero
      {sim::Bytes{'a', 't', 'a', 'p', 'i', 0, 'x'}, "atapi", true},
      {sim::Bytes(256, 'q'), std::string(13, 'q'), false},  // fills the whole buffer
  };
  for (const Case& c : cases) {
    sim::Machine description;
    // No driver is given here, so the raw bytes set next are the only Driver value.
    description.AddPort(0, MakePort(std::nullopt, 0x6000));
    description.SetValue(DeviceMapKey(0), "Driver", {1, c.value});
    Load(std::move(description));
    const Slice slice = Controller0();
    ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), c.driver);
    // Selector 1 finds the controller only when the driver text came out as atapi; the I/O address
    // is the same in all three cases.
    EXPECT_EQ(QueryController(0, 0, 1, 1).status == TLXSCAN_QUERY_OK, c.ide);
  }
}

TEST_F(PortRegistryTest, DriverNameWithBackslashDoesNotSteerTheResourceMapLookup) {
  sim::Machine description;
  description.AddPort(0, MakePort("..\\Other", 0x6000));
  // A resource list where the name would lead.
  description.SetValue(std::string(kResourceMap) + "..\\Other", "\\Device\\ScsiPort0.Raw",
                       {8, {1, 0, 0, 0, 5, 0, 0, 0}});
  Load(std::move(description));
  const Slice slice = Controller0();
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), "..\\Other");
  // The planted list has type 5, which would be reported as 4; 1 means it was not used.
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET), 1);
  // Kept in one local so that begin and end below belong to the same vector.
  const std::vector<sim::Request> log = Sim().Log();
  // The prefix test also covers the parent key. Unlike a missing driver, a name with a backslash
  // must lead to no resource map key being opened at all.
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const sim::Request& r) {
    return r.api == "RegOpenKeyExA" && r.target.rfind("HARDWARE\\RESOURCEMAP", 0) == 0;
  }));
}

}  // namespace
}  // namespace tlx::test
