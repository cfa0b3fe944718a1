// The decode budget: a per-byte allowance with a floor for small bodies and an absolute cap,
// so that a large aliasing body cannot make the client hold gigabytes.
#include "client/decode_budget.h"

#include <gtest/gtest.h>

namespace quarvex::client {
namespace {

TEST(DecodeBudget, FloorPerByteAllowanceAndAbsoluteCap) {
  const struct {
    size_t body;
    uint64_t expected;
  } cases[] = {
      {0, kDecodeBudgetFloor},
      {1000, kDecodeBudgetFloor + 16000},
      {size_t{8} << 20, kDecodeBudgetFloor + (uint64_t{128} << 20)},
      // A 60 MiB state reply whose list repeats one string: capped, not 960 MiB.
      {size_t{60} << 20, kDecodeBudgetMax},
      {size_t{64} << 20, kDecodeBudgetMax},
      {SIZE_MAX, kDecodeBudgetMax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBudget(c.body).Left(), c.expected) << c.body;
  }
  static_assert(kDecodeBudgetMax <= uint64_t{256} << 20);
}

TEST(DecodeBudget, ChargesUpToTheCapThenThrows) {
  DecodeBudget budget(size_t{100} << 20);
  budget.Charge(kDecodeBudgetMax - 1);
  budget.Charge(1);
  EXPECT_EQ(budget.Left(), 0u);
  EXPECT_THROW(budget.Charge(1), DecodeBudgetExceeded);
}

}  // namespace
}  // namespace quarvex::client
