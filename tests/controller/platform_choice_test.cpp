// The platform choice: NT unless GetVersionExA says Windows 95/98/Me, where
// the nodes ask ASPI for Win32 and open no device.
#include <gtest/gtest.h>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

class PlatformChoiceTest : public LibraryTest {};

TEST_F(PlatformChoiceTest, NtUnlessThePlatformIdIsOne) {
  struct Case {
    std::uint32_t platformId;
    bool versionQueryFails;
    bool found;
  };
  const Case cases[] = {{2, false, true},
                        {0, false, true},
                        {3, false, true},
                        {2, true, true},  // a failed call reads platform id 0
                        {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "platform id " << c.platformId);
    sim::Machine description;
    description.platformId = c.platformId;
    description.versionQueryFails = c.versionQueryFails;
    description.AddPort(0, MakePort("aic78xx", 0x6000, {MakeUnit(0, 0)}));
    sim::SimMachine& machine = Load(std::move(description));
    EXPECT_EQ(QueryDevice(0, 0, 0).status == TLXSCAN_QUERY_OK, c.found);
    // Every node asks again: the controller, its bus and its device at least.
    EXPECT_GE(machine.Count("GetVersionExA"), c.found ? 3u : 1u);
    EXPECT_EQ(machine.Count("CreateFileA") > 0, c.found) << "nothing is opened on ASPI";
  }
}

}  // namespace
}  // namespace tlx::test
