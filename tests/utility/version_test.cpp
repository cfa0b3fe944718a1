/*
 * Pins down the text form and the ordering of Version; both tests include fields at the 32-bit
 * maximum, where signed handling would give a wrong text or order.
 */
#include "utility/version.h"

#include <gtest/gtest.h>

namespace {

using utility::Version;

TEST(Version, Printing) {
  EXPECT_EQ(Version(1, 44, 0).ToString(), "1.44.0");
  EXPECT_EQ(Version().ToString(), "0.0.0");
  EXPECT_EQ(Version(4294967295u, 0, 7).ToString(), "4294967295.0.7");
}

// The pair 1.2.3 and 1.10.0 tells numeric order from text order, which would put "10" before "2".
TEST(Version, Ordering) {
  // Each pair is strictly ascending; fields compare in order and unsigned.
  const Version ascending[][2] = {
      {{1, 2, 3}, {1, 10, 0}},
      {{1, 0, 0}, {4294967295u, 0, 0}},
      {{0, 4294967295u, 4294967295u}, {1, 0, 0}},
      {{1, 1, 1}, {1, 1, 2}},
      {{1, 1, 4294967295u}, {1, 2, 0}},
  };
  for (const auto& p : ascending) {
    const Version& a = p[0];
    const Version& b = p[1];
    // All pairs run through the same assertion lines, so the trace names the failing one.
    SCOPED_TRACE(a.ToString() + " < " + b.ToString());
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_FALSE(a > b);
    EXPECT_FALSE(a >= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
  }
  const Version v(3, 2, 1);
  const Version copy = v;
  EXPECT_TRUE(copy == v);
  EXPECT_FALSE(copy != v);
  EXPECT_TRUE(copy <= v && copy >= v);
  EXPECT_EQ(copy.major, 3u);
  EXPECT_EQ(copy.minor, 2u);
  EXPECT_EQ(copy.build, 1u);
}

}  // namespace
