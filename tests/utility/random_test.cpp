#include "utility/random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(GenerateRandomString, LengthAndAlphabet) {
  EXPECT_TRUE(utility::GenerateRandomString(0).empty());
  const std::string s = utility::GenerateRandomString(10000);
  ASSERT_EQ(s.size(), 10000u);
  std::array<int, 256> seen{};
  for (unsigned char c : s) {
    ASSERT_TRUE(std::isalnum(c)) << int(c);
    ++seen[c];
  }
  // Every one of the 62 characters shows up in 10000 uniform draws (expected ~161 each).
  int distinct = 0;
  for (int n : seen) distinct += n > 0;
  EXPECT_EQ(distinct, 62);
  EXPECT_NE(utility::GenerateRandomString(16), utility::GenerateRandomString(16));
}

}  // namespace
