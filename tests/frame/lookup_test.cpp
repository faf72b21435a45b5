// How the selector and the controller key pick a controller, seen through the
// I/O address and driver name of the controller record each key answers with.
#include <gtest/gtest.h>

#include <optional>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

struct Controller {
  const char* driver;
  std::optional<std::uint32_t> ioAddress;
};

struct Pick {
  std::uint32_t selector;
  std::uint8_t key;
  int port;  // -1: no controller
};

class LookupTest : public LibraryTest {
 protected:
  void Check(const std::vector<Controller>& controllers, const std::vector<Pick>& picks) {
    sim::Machine description;
    for (std::size_t n = 0; n < controllers.size(); ++n) {
      description.AddPort(static_cast<int>(n),
                          MakePort(controllers[n].driver, controllers[n].ioAddress));
    }
    Load(std::move(description));
    for (const Pick& pick : picks) {
      const Slice slice =
          QueryController(pick.key, 0, TLXSCAN_CONTROLLER_RECORD_SIZE, pick.selector);
      SCOPED_TRACE(::testing::Message()
                   << "selector " << pick.selector << " key " << int{pick.key});
      if (pick.port < 0) {
        EXPECT_EQ(slice.status, TLXSCAN_QUERY_NOT_FOUND);
        EXPECT_TRUE(slice.Untouched());
        continue;
      }
      ASSERT_EQ(slice.status, TLXSCAN_QUERY_OK);
      const Controller& expected = controllers[static_cast<std::size_t>(pick.port)];
      EXPECT_EQ(slice.Text(TLXSCAN_CONTROLLER_DRIVER_NAME_OFFSET, 13), expected.driver);
      EXPECT_EQ(slice.U32(TLXSCAN_CONTROLLER_IO_ADDRESS_OFFSET), expected.ioAddress.value_or(0));
    }
  }
};

TEST_F(LookupTest, MixedScsiAndIdeRegistry) {
  Check({{"scsiA", 0x6000}, {"atapi", 0x1F0}, {"atapi", 0x170}, {"scsiB", 0x7000}},
        {
            {0, 0, 0},
            {0, 1, 3},
            {0, 2, -1},  // SCSI controllers only
            {1, 0, 1},
            {1, 1, 2},
            {1, 2, -1},  // the two IDE channels
            {2, 0, 0},
            {2, 1, 1},
            {2, 2, 2},
            {2, 3, 3},
            {2, 4, -1},  // all in port order
            {255, 3, 3},
            {256, 1, 3},
            {257, 0, 1},
            {258, 2, 2},  // only the low byte counts
        });
}

TEST_F(LookupTest, IdeChannelsAtOtherAddressesCountByPosition) {
  // 0x1E8 comes first and counts 0; the 0x1F0 channel answers only to key 0,
  // which is taken, so it cannot be reached with selector 1.
  Check({{"atapi", 0x1E8}, {"atapi", 0x1F0}, {"atapi", 0x170}},
        {{1, 0, 0}, {1, 1, 2}, {1, 2, -1}, {0, 0, -1}, {2, 1, 1}});
  // An IDE channel without an I/O address answers to its position among the channels.
  Check({{"scsiA", 0x6000}, {"atapi", std::nullopt}, {"ULTRA66", 0}},
        {{1, 0, 1}, {1, 1, 2}, {1, 2, -1}, {0, 0, 0}, {0, 1, -1}});
}

TEST_F(LookupTest, ExportsWithoutSelectorNeverReachIdeChannels) {
  sim::Machine description;
  description.AddPort(0, MakePort("atapi", 0x1F0));
  description.AddPort(1, MakePort("atapi", 0x170));
  Load(std::move(description));
  std::vector<std::uint8_t> record(150, kCanary);
  for (std::uint8_t k = 0; k < 3; ++k) {
    const std::vector<std::uint8_t> keyK{k, 0};
    EXPECT_EQ(GetScsiController(record.data(), keyK.data(), 0, 150), TLXSCAN_QUERY_NOT_FOUND);
    EXPECT_EQ(GetScsiBus(record.data(), keyK.data(), 0, 23), TLXSCAN_QUERY_NOT_FOUND);
  }
  EXPECT_EQ(QueryController(0, 0, 150, 1).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(QueryController(1, 0, 150, 1).status, TLXSCAN_QUERY_OK);
}

TEST_F(LookupTest, BusNumbersOtherThanZeroFindNothing) {
  sim::Machine description;
  description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(1, 0)}));
  Load(std::move(description));
  EXPECT_EQ(QueryBus(0, 0).status, TLXSCAN_QUERY_OK);
  EXPECT_EQ(QueryDevice(0, 0, 1).status, TLXSCAN_QUERY_OK);
  for (std::uint8_t bus : {1, 2, 255}) {
    EXPECT_EQ(QueryBus(0, bus).status, TLXSCAN_QUERY_NOT_FOUND);
    EXPECT_EQ(QueryDevice(0, bus, 1).status, TLXSCAN_QUERY_NOT_FOUND);
  }
  EXPECT_EQ(QueryDevice(0, 0, 2).status, TLXSCAN_QUERY_NOT_FOUND);
  EXPECT_EQ(QueryDevice(1, 0, 1).status, TLXSCAN_QUERY_NOT_FOUND);
}

}  // namespace
}  // namespace tlx::test
