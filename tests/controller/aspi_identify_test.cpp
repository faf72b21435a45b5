// How an ASPI controller identifies itself: the host adapter inquiry, the IDE
// prefixes of the identifier with the channel addresses, the type table with
// the row's own spelling of the driver name, and the adapter without a bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/aspi_machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

sim::AspiAdapter Adapter(const std::string& identifier, std::uint8_t scsiId = 7) {
  return AspiAdapter(identifier, scsiId);
}

// What differs from one adapter to another. The ide flag is not compared with a record field:
// ExpectIdentity checks it by whether selector 0 lists the controller.
struct Identity {
  std::string driverName;
  std::string description;
  std::uint32_t ioAddress;
  std::uint8_t typeCode;
  bool ide;
};

// ExpectIdentity reads a controller under selector 2, which finds IDE channels and SCSI
// controllers alike, and then looks for the same record under selector 0.
class AspiIdentifyTest : public LibraryTest {
 protected:
  // Controller `key` of every controller (selector 2).
  Slice Controller(std::uint8_t key) {
    return QueryController(key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, 2);
  }
  void ExpectIdentity(std::uint8_t key, const Identity& want) {
    SCOPED_TRACE(::testing::Message() << "controller " << int{key});
    const Slice slice = Controller(key);
    // A failed assertion leaves only this helper; the test that called it goes on with its next
    // line.
    ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
    EXPECT_EQ(
        slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, TLXSCAN_CONTROLLER_DRIVER_NAME_WIDTH),
        want.driverName);
    EXPECT_EQ(
        slice.Text(TLXSCAN_CONTROLLER_DESCRIPTION_OFFSET, TLXSCAN_CONTROLLER_DESCRIPTION_WIDTH),
        want.description);
    EXPECT_EQ(slice.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), want.ioAddress);
    EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_TYPE_CODE_OFFSET), want.typeCode);
    EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_INTERFACE_TYPE_OFFSET), 1);
    EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_STATUS_OFFSET), 1);
    EXPECT_EQ(slice.U8(TLXSCAN_CONTROLLER_CONDITION_OFFSET), 1);
    // IDE channels are left out of the SCSI controllers (selector 0).
    bool listedAsScsi = false;
    // The key under selector 0 need not equal the one under selector 2, so all eight keys are
    // tried and whole records are compared.
    for (std::uint8_t scsiKey = 0; scsiKey < 8; ++scsiKey) {
      const Slice scsi = QueryController(scsiKey, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, 0);
      listedAsScsi |= scsi.status == TLXSCAN_QUERY_OK && scsi.record == slice.record;
    }
    EXPECT_EQ(listedAsScsi, !want.ide);
  }
};

TEST_F(AspiIdentifyTest, PrimaryAndSecondaryChannelsByTheByteAfterThePrefix) {
  // The explicit length 9 keeps the byte after the eight-character prefix. Without it the string
  // would end before the NUL.
  Load(Windows98({Adapter(std::string("ESDI_506\0", 9)), Adapter(std::string("ESDI_506\1", 9))}));
  ExpectIdentity(0, {"esdi_506", "IDE Controller", 0x1F0, 9, true});
  ExpectIdentity(1, {"esdi_506", "IDE Controller", 0x170, 9, true});
  // Selector 1 lists only the IDE channels, and the secondary one is found there under key 1.
  EXPECT_EQ(QueryController(1, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, 1)
                .U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET),
            0x170u);
  EXPECT_EQ(QueryController(0, 0, 1, 0).status, TLXSCAN_QUERY_NOT_FOUND);  // no SCSI controller
}

TEST_F(AspiIdentifyTest, ALoneChannelIsTheSecondaryWhateverFollowsThePrefix) {
  for (const char after : {'\0', '\1', 'X'}) {
    SCOPED_TRACE(::testing::Message() << "byte " << int{after});
    // The first adapter is no IDE channel, so the second is the only one counted. It gets 0x170
    // even with a 0 byte, which means 0x1F0 when there are two channels.
    Load(Windows98({Adapter("aic78xx"), Adapter(std::string("esdi_506") + after + "junk")}));
    ExpectIdentity(1, {"esdi_506", "IDE Controller", 0x170, 9, true});
  }
}

TEST_F(AspiIdentifyTest, AThirdChannelWithAnotherByteHasNoAddress) {
  // Bytes 0 and 1 select the primary and secondary address. Byte 2 selects neither, so the address
  // is 0, yet the adapter still counts as an IDE channel by its prefix.
  Load(Windows98({Adapter(std::string("INTELATA\0", 9)), Adapter(std::string("IntelAta\1", 9)),
                  Adapter(std::string("INTELATA\2", 9))}));
  ExpectIdentity(0, {"Intelata", "Intel Ultra ATA IDE Controller", 0x1F0, 9, true});
  ExpectIdentity(1, {"Intelata", "Intel Ultra ATA IDE Controller", 0x170, 9, true});
  ExpectIdentity(2, {"Intelata", "Intel Ultra ATA IDE Controller", 0, 9, true});
}

TEST_F(AspiIdentifyTest, EveryPrefixMatchesItsRow) {
  struct Case {
    const char* identifier;
    Identity want;
  };
  // Each IDE row is a lone channel here and so gets 0x170. The identifier watapi2 matches on its
  // first six letters and is reported as watapi, the row's spelling. ESDI is shorter than the
  // esdi_506 prefix, matches nothing and keeps its own spelling.
  const Case cases[] = {
      {"YATAPI", {"yatapi", "Talvex Orbibay IDE Controller", 0x170, 9, true}},
      {"watapi2", {"watapi", "Talvex Orbibay IDE Controller", 0x170, 9, true}},
      {"ZATAPI", {"zatapi", "Talvex Orbibay IDE Controller", 0x170, 9, true}},
      {"QVATAPI", {"qvatapi", "Talvex Orbibay IDE Controller", 0x170, 9, true}},
      {"AIC78XX", {"aic78xx", "ADAPTEC PCI SCSI-2 Controller", 0, 9, false}},
      {"NCRC710", {"NCRc710", "NCR c710 SCSI Controller", 0, 2, false}},
      {"ESDI", {"ESDI", "Unknown SCSI Controller", 0, 1, false}},
      // 16 characters without a NUL: the record holds the first 13.
      {"HOSTADAPTER12345", {"HOSTADAPTER12", "Unknown SCSI Controller", 0, 1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    // Id 6 differs from the helper's default of 7, so reading 6 back shows that the value comes
    // from this adapter.
    Load(Windows98({Adapter(c.identifier, 6)}));
    ExpectIdentity(0, c.want);
    EXPECT_EQ(Controller(0).U32(TLXSCAN_CONTROLLER_ADAPTER_SCSI_ID_OFFSET), 6u);
  }
}

TEST_F(AspiIdentifyTest, TheParallelPortInterfaceHasNoBus) {
  // The ordinary adapter placed second shows that a controller without a bus does not end the
  // search.
  sim::SimMachine& sim = Load(Windows98({Adapter("PPA3"), Adapter("aic78xx")}));
  ExpectIdentity(0, {"ppa3", "Iomega Parallel Port Zip Interface", 0, 9, false});
  ExpectIdentity(1, {"aic78xx", "ADAPTEC PCI SCSI-2 Controller", 0, 9, false});
  EXPECT_EQ(Controller(0).U8(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET), 0);
  EXPECT_EQ(QueryBus(0, 0, 0, TLXSCAN_BUS_RECORD_SIZE, 2).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(Controller(1).U8(TLXSCAN_CONTROLLER_BUS_COUNT_OFFSET), 1);
  EXPECT_EQ(QueryBus(1, 0, 0, TLXSCAN_BUS_RECORD_SIZE, 2).status, TLXSCAN_QUERY_OK);
  // Every node asks for the platform: two controllers, the bus of the adapter
  // that is not the parallel port, and the absent third controller.
  EXPECT_EQ(sim.Count("GetVersionExA"), 4u);
}

TEST_F(AspiIdentifyTest, TheRegistryStopsAtTheFirstFailedInquiry) {
  sim::Machine machine = Windows98({Adapter("aic78xx"), Adapter("aic78xx"), Adapter("aic78xx")});
  sim::Fault fault;
  fault.api = "SendASPI32Command";
  // The fault hits only the middle of three equal adapters. Adapter 2 would answer if asked, so
  // the count of 0 commands to it below proves that the search ended at adapter 1.
  fault.target = "HA1";
  fault.error = 0x81;  // SS_INVALID_HA
  machine.faults.push_back(fault);
  sim::SimMachine& sim = Load(machine);
  EXPECT_EQ(Controller(0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(Controller(1).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(sim.Count("SendASPI32Command", "HA2"), 0u);
  EXPECT_TRUE(sim.Misuses().empty());
}

TEST_F(AspiIdentifyTest, CountingChannelsStopsAtTheFirstFailedInquiry) {
  // Two channels are present, with the failing adapter between them. If both were counted, the 0
  // byte would put adapter 0 at 0x1F0, as in the test of primary and secondary channels; 0x170
  // shows that the count stopped early.
  sim::Machine machine = Windows98({Adapter(std::string("ESDI_506\0", 9)), Adapter("aic78xx"),
                                    Adapter(std::string("ESDI_506\1", 9))});
  sim::Fault fault;
  fault.api = "SendASPI32Command";
  fault.target = "HA1";
  fault.error = 0x81;  // SS_INVALID_HA
  machine.faults.push_back(fault);
  Load(machine);
  // Adapter 2 is never counted: adapter 0 is a lone channel, the secondary.
  ExpectIdentity(0, {"esdi_506", "IDE Controller", 0x170, 9, true});
}

TEST_F(AspiIdentifyTest, WithoutAspiThereIsNoController) {
  sim::Machine machine = Windows98({Adapter("aic78xx")});
  // The adapter stays in the description, so only the missing ASPI layer can explain why no
  // controller is found and no command is sent.
  machine.aspi.installed = false;
  sim::SimMachine& sim = Load(machine);
  EXPECT_EQ(Controller(0).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(sim.Count("SendASPI32Command"), 0u);
}

}  // namespace
}  // namespace tlx::test
