// The broadcast step every Condition field ends with. A Condition of the tree
// cannot be driven through an arbitrary sequence from outside, so the step is
// run directly, after a query has built the registry and registered the message.
#include "frame/broadcast.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/machines.h"
#include "support/records.h"
#include "support/sim_library.h"

namespace tlx::test {
namespace {

class BroadcastTest : public LibraryTest {};

TEST_F(BroadcastTest, PostsOnlyChangesToValuesOtherThanOne) {
  struct Case {
    std::vector<std::uint8_t> values;
    std::size_t posts;
    std::uint8_t stored;
  };
  const Case cases[] = {
      {{1, 3, 3, 1, 3}, 1, 3},  // only the first 3; the 1 leaves the stored 3
      {{2, 4, 2}, 3, 2},
      {{1, 1}, 0, 1},
  };
  for (const Case& c : cases) {
    sim::Machine description;
    description.messageId = 0xC0DE;
    sim::SimMachine& machine = Load(std::move(description));
    ASSERT_EQ(QueryController(0).status, TLXSCAN_QUERY_NOT_FOUND);  // registers the message

    std::uint8_t lastReported = 1;
    for (std::uint8_t value : c.values) ReportConditionChange(lastReported, value);
    EXPECT_EQ(lastReported, c.stored);
    const std::vector<sim::PostedMessage> posted = machine.Posted();
    ASSERT_EQ(posted.size(), c.posts);
    for (const sim::PostedMessage& message : posted) {
      EXPECT_EQ(message.window, 0xFFFFu);
      EXPECT_EQ(message.message, 0xC0DEu);
      EXPECT_EQ(message.wParam, 4u);
      EXPECT_EQ(message.lParam, 0);
    }
  }
}

}  // namespace
}  // namespace tlx::test
