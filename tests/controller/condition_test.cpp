// The Condition arithmetic every layer shares. A controller has at most one bus
// and the units' status codes come from the hardware, so the merge over several
// children and the codes no unit produces are shown here directly.
#include "common/condition.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlx {
namespace {

std::uint8_t Fold(std::uint8_t start, const std::vector<std::uint8_t>& children) {
  std::uint8_t condition = ConditionFromStatus(start);
  for (std::uint8_t child : children) condition = WorseCondition(condition, child);
  return condition;
}

TEST(Condition, WorstChildWins) {
  EXPECT_EQ(Fold(1, {}), 1);
  EXPECT_EQ(Fold(1, {2, 4, 3}), 4);
  EXPECT_EQ(Fold(1, {1, 2}), 2);
  EXPECT_EQ(Fold(1, {2, 3}), 3);
  EXPECT_EQ(Fold(1, {4, 2}), 4);
  EXPECT_EQ(Fold(1, {0, 5, 200}), 1) << "values outside 1 to 4 change nothing";
  EXPECT_EQ(Fold(0, {}), 1);
  EXPECT_EQ(Fold(9, {2}), 2);
  EXPECT_EQ(Fold(3, {2}), 3);
}

TEST(Condition, UnitStatusCodes) {
  const std::uint8_t expected[] = {1, 1, 2, 4, 1, 1, 2, 4, 3, 3};
  for (unsigned code = 0; code < 256; ++code) {
    EXPECT_EQ(UnitStatusToCondition(static_cast<std::uint8_t>(code)),
              code < 10 ? expected[code] : 1)
        << "code " << code;
  }
}

}  // namespace
}  // namespace tlx
