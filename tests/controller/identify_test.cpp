// How an NT controller identifies itself: the driver name from the device map,
// matched whole and ignoring case against the controller type table, and the
// IDE-channel test on the address and the driver name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

// Identify loads a machine with a single port and returns its controller record; IsIde then asks
// about that same machine, so it has to be called after Identify.
class IdentifyTest : public LibraryTest {
 protected:
  // The record of the only controller, on port 0, found with selector 2.
  Slice Identify(std::optional<std::string> driver, std::optional<std::uint32_t> ioAddress) {
    sim::Machine description;
    description.AddPort(0, MakePort(std::move(driver), ioAddress));
    Load(std::move(description));
    // Selector 2 finds the controller whether or not it counts as an IDE channel, so the record
    // can be checked before that question is settled.
    return QueryController(0, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, 2);
  }
  // Whether the only controller is an IDE channel: selector 1 finds it (the
  // secondary channel answers to key 1), selector 0 does not.
  bool IsIde() {
    // Reading one byte at offset 0 is enough here, as only the status matters. Both keys are tried
    // because the caller does not say which channel the port is.
    const bool ide = QueryController(0, 0, 1, 1).status == TLXSCAN_QUERY_OK ||
                     QueryController(1, 0, 1, 1).status == TLXSCAN_QUERY_OK;
    // Exactly one of the selectors 0 and 1 must find the controller, so every call also checks
    // that the two lists exclude each other.
    EXPECT_NE(ide, QueryController(0, 0, 1, 0).status == TLXSCAN_QUERY_OK);
    return ide;
  }
};

// Every row, by its driver name as listed, in capitals and in small letters:
// the name matches ignoring case, and is reported as the registry holds it.
TEST_F(IdentifyTest, EveryRowOfTheTypeTableInAnyCase) {
  struct Row {
    const char* driver;
    const char* description;
    std::uint8_t typeCode;
    // Only atapi and ultra66 set this. Other rows have IDE in their description but are still
    // listed as SCSI controllers when the address is not that of an IDE channel.
    bool ide = false;  // an IDE channel by its driver name alone
  };
  const Row rows[] = {
      {"sparrow", "Adaptec Compatible Controller", 9},
      {"amsint", "TALVEX PCI Integrated SCSI Controller", 7},
      {"aic78xx", "ADAPTEC PCI SCSI-2 Controller", 9},
      {"atapi", "IDE Controller", 9, true},
      {"tlxatapi", "IDE Controller", 9},
      {"esdi_506", "IDE Controller", 9},
      {"tlxarray", "TALVEX SCSI Array Controller", 5},
      {"NCRc710", "NCR c710 SCSI Controller", 2},
      {"apa1480", "Adaptec APA-1480 CardBus UltraSCSI", 9},
      {"symc810", "Talvex Wide-Ultra SCSI-3 Controller", 9},
      {"symc8xx", "Symbios Wide Ultra2 PCI SCSI Controller", 9},
      {"tlx32fs2", "Talvex 32-Bit Fast-SCSI-2 Controller", 9},
      {"qvatapi", "Talvex Orbibay IDE Controller", 9},
      {"yatapi", "Talvex Orbibay IDE Controller", 9},
      {"watapi", "Talvex Orbibay IDE Controller", 9},
      {"zatapi", "Talvex Orbibay IDE Controller", 9},
      {"tlxpx4", "Talvex Orbibay IDE Controller", 9},
      {"ultra66", "Promise Ultra ATA 66 IDE Controller", 9, true},
      {"Intelata", "Intel Ultra ATA IDE Controller", 9},
      {"aic78u2", "Adaptec PCI Wide-Ultra LVD SCSI-3 Controller", 9},
      {"adpu160m", "Adaptec Ultra160/m SCSI Controller", 9},
      {"ppa3", "Iomega Parallel Port Zip Interface", 9},
  };
  const auto spelt = [](std::string name, bool capitals) {
    for (char& c : name) {
      // The cast matters because toupper and tolower are undefined for negative values, which a
      // plain char can hold.
      const int letter = static_cast<unsigned char>(c);
      c = static_cast<char>(capitals ? std::toupper(letter) : std::tolower(letter));
    }
    return name;
  };
  for (const Row& row : rows) {
    // NCRc710, for example, is tried as NCRc710, NCRC710 and ncrc710.
    for (const std::string& driver :
         {std::string(row.driver), spelt(row.driver, true), spelt(row.driver, false)}) {
      SCOPED_TRACE(driver);
      // The address 0x6000 is not that of an IDE channel, so the driver name alone decides what
      // IsIde returns.
      const Slice slice = Identify(driver, 0x6000);
      ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
      // The spelling comes back as it was given, unlike with an ASPI adapter, where a matched row
      // supplies its own spelling.
      EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), driver);
      EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET, 81), row.description);
      EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_TYPE_CODE_OFFSET), row.typeCode);
      EXPECT_EQ(IsIde(), row.ide);
    }
  }
}

TEST_F(IdentifyTest, MatchesWholeNamesIgnoringCase) {
  struct Case {
    std::optional<std::string> driver;
    std::uint32_t ioAddress;
    const char* description;
    std::uint8_t typeCode;
    bool ide;
  };
  // A name one character longer or shorter than aic78xx matches no row and gets the unknown
  // description with type code 1. The addresses 0x1F0 and 0x170 make a channel of any driver, even
  // an unknown or missing one, while 0x1E8 does not.
  const Case cases[] = {
      {"AtApI", 0x6000, "IDE Controller", 9, true},
      {"ULTRA66", 0x6000, "Promise Ultra ATA 66 IDE Controller", 9, true},
      {"ncrC710", 0x6000, "NCR c710 SCSI Controller", 2, false},
      {"aic78xx2", 0x6000, "Unknown SCSI Controller", 1, false},  // only begins with a row
      {"aic78x", 0x6000, "Unknown SCSI Controller", 1, false},
      {"mydrv", 0x1F0, "Unknown SCSI Controller", 1, true},
      {"aic78xx", 0x170, "ADAPTEC PCI SCSI-2 Controller", 9, true},
      {"aic78xx", 0x1E8, "ADAPTEC PCI SCSI-2 Controller", 9, false},
      {"tlxatapi", 0x6000, "IDE Controller", 9, false},  // IDE by the table, not by the test
      {std::nullopt, 0x1F0, "Unknown SCSI Controller", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver.value_or("(no driver)"));
    const Slice slice = Identify(c.driver, c.ioAddress);
    ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
    // A missing driver name is reported as an empty field, not as a failed query.
    EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), c.driver.value_or(""));
    EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET, 81), c.description);
    EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_TYPE_CODE_OFFSET), c.typeCode);
    EXPECT_EQ(IsIde(), c.ide);
  }
}

TEST_F(IdentifyTest, PortWithoutRegistryEntriesIsStillPresent) {
  // Neither a driver name nor an address is given. The address reads as 0, which is not an IDE
  // channel address, so the port is listed as a SCSI controller and still has its bus.
  const Slice slice = Identify(std::nullopt, std::nullopt);
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), "");
  EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET, 81), "Unknown SCSI Controller");
  EXPECT_EQ(slice.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), 0u);
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_TYPE_CODE_OFFSET), 1);
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET), 1);
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET), 1);
  EXPECT_FALSE(IsIde());
}

// The controller record of an identified port, byte by byte.
TEST_F(IdentifyTest, ControllerRecordByteByByte) {
  sim::Machine description;
  // The four bytes of the address all differ, so a wrong byte order cannot go unnoticed.
  description.AddPort(0, MakePort("aic78xx", 0x12345678, {MakeUnit(3, 0)}, 5));
  Load(std::move(description));
  const Slice slice = QueryController(0);
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);

  // The record starts as zeros and only the known bytes are set, so the comparison also requires
  // zeros after both texts and in every byte not named below.
  std::vector<std::uint8_t> expected(150, 0);
  expected[0] = 1;  // Condition
  expected[1] = 1;  // status
  const std::string driver = "aic78xx";
  const std::string text = "ADAPTEC PCI SCSI-2 Controller";
  // The driver name field takes 13 bytes from offset 2, which puts the description at 2 + 13 = 15.
  std::copy(driver.begin(), driver.end(), expected.begin() + 2);
  std::copy(text.begin(), text.end(), expected.begin() + 15);
  expected[104] = 0x78;  // I/O address, little-endian
  expected[105] = 0x56;
  expected[106] = 0x34;
  expected[107] = 0x12;
  expected[108] = 9;  // type code
  expected[109] = 4;  // PCI
  expected[114] = 1;  // bus count
  EXPECT_EQ(slice.record, expected);
}

TEST_F(IdentifyTest, DriverNamesFillTheirFieldWithoutTerminator) {
  struct Case {
    std::string driver;
    std::string field;  // the 13 bytes as written
  };
  // Three letters are followed by ten NULs, thirteen fill the field with no NUL at all, and the
  // fourteenth character is cut off. A reader of the field must therefore stop at 13 bytes and not
  // count on a terminator.
  const Case cases[] = {
      {"abc", std::string("abc") + std::string(10, '\0')},
      {"thirteenchars", "thirteenchars"},
      {"fourteenchars!", "fourteenchars"},
  };
  for (const Case& c : cases) {
    const Slice slice = Identify(c.driver, 0x6000);
    ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
    // The raw bytes are compared so that the NUL padding counts as well.
    const std::vector<std::uint8_t> field = slice.Bytes(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13);
    EXPECT_EQ(std::string(field.begin(), field.end()), c.field);
  }
}

TEST_F(IdentifyTest, PortDeviceIsOpenedOnceForReadAndWriteAndClosedAtOnce) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000));
  // Requests on the port device fail but opening it does not, so the controller is still found and
  // only its bus is lost.
  description.faults.push_back(FailRequests("DeviceIoControl", PortDevice(0)));
  sim::SimMachine& machine = Load(std::move(description));
  const Slice slice = QueryController(0);
  ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET), 0) << "the bus was dropped";
  // A dropped bus is no child in poor condition, so the controller's own condition stays at 1.
  EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_CONDITION_OFFSET), 1);
  EXPECT_EQ(QueryBus(0, 0).status, TLXSCAN_QUERY_NOT_FOUND);

  const std::vector<sim::Request> log = machine.Log();
  // The first open in the log is the one examined, so this relies on the controller opening the
  // port before its bus does.
  auto open = std::find_if(log.begin(), log.end(),
                           [](const sim::Request& r) { return r.api == "CreateFileA"; });
  ASSERT_NE(open, log.end());
  EXPECT_EQ(open->target, PortDevice(0));
  // In Win32 terms this is GENERIC_READ with GENERIC_WRITE, 0x80000000 + 0x40000000. Share mode 3
  // lets others read and write, and disposition 3 is OPEN_EXISTING.
  EXPECT_EQ(open->code, 0xC0000000u);
  EXPECT_EQ(open->share, 3u);
  EXPECT_EQ(open->disposition, 3u);
  EXPECT_EQ(open->flags, 0u);
  // The open could be the last entry of the log, so this is checked before the entry after it is
  // read.
  ASSERT_NE(open + 1, log.end());
  EXPECT_EQ((open + 1)->api, "CloseHandle") << "no request on the controller's handle";
  EXPECT_EQ(machine.OpenHandles(), 0u);
}

}  // namespace
}  // namespace tlx::test
