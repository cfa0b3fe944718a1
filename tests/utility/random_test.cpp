/*
 * Tests the random generators by drawing large samples and tallying the values, so a character or
 * byte that never appears leaves an empty slot. Lengths, empty requests and value ranges are
 * asserted beside the tallies. The point generator takes a seed, so there equal arguments must
 * give equal results.
 */
#include "utility/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cwctype>

namespace {

TEST(GenerateRandomString, LengthAndAlphabet) {
  EXPECT_TRUE(utility::GenerateRandomString(0).empty());
  const std::string s = utility::GenerateRandomString(10000);
  ASSERT_EQ(s.size(), 10000u);
  std::array<int, 256> seen{};
  // Iterating as unsigned char keeps a byte above 127 from turning into a negative index.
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

TEST(GenerateRandomWString, LengthAndAlphabet) {
  EXPECT_TRUE(utility::GenerateRandomWString(0).empty());
  const std::wstring s = utility::GenerateRandomWString(10000);
  ASSERT_EQ(s.size(), 10000u);
  std::array<int, 128> seen{};
  for (wchar_t c : s) {
    // The c < 128 test comes first, so large code points reach neither isalnum nor the 128-slot
    // tally.
    ASSERT_TRUE(c < 128 && std::isalnum(static_cast<int>(c))) << int(c);
    ++seen[static_cast<size_t>(c)];
  }
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 0; }), 62);
}

TEST(GenerateRandomData, CoversTheWholeRange) {
  const auto data = utility::GenerateRandomData(100000);
  ASSERT_EQ(data.size(), 100000u);
  std::array<int, 256> seen{};
  // int8_t is signed: -1 has to become 255 before it can index the tally.
  for (int8_t b : data) ++seen[static_cast<uint8_t>(b)];
  // Counts the empty slots. Each value is expected about 390 times in 100000 draws, so an empty
  // one is no accident.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);

  const auto bytes = utility::GenerateRandomBytes(100000);
  ASSERT_EQ(bytes.size(), 100000u);
  seen.fill(0);
  for (uint8_t b : bytes) ++seen[b];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
  EXPECT_TRUE(utility::GenerateRandomBytes(0).empty());
}

TEST(FillRandomBytes, FillsEveryByte) {
  std::vector<uint8_t> buffer(100000, 0);
  utility::FillRandomBytes(buffer.data(), buffer.size());
  std::array<int, 256> seen{};
  for (uint8_t b : buffer) ++seen[b];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
  utility::FillRandomBytes(nullptr, 0);
}

TEST(GenerateRandomFloats, WithinRange) {
  const auto floats = utility::GenerateRandomFloats(10000);
  ASSERT_EQ(floats.size(), 10000u);
  for (float f : floats) {
    // FLT_MIN is the smallest positive normal float, so zero and negative values fail here.
    ASSERT_GE(f, FLT_MIN);
    ASSERT_LE(f, FLT_MAX);
  }
  // Spread over the range, not stuck at one end.
  EXPECT_LT(*std::min_element(floats.begin(), floats.end()), FLT_MAX / 4);
  EXPECT_GT(*std::max_element(floats.begin(), floats.end()), FLT_MAX / 4 * 3);
}

TEST(GenerateRandomPoints, Reproducible) {
  const auto a = utility::GenerateRandomPoints(42, 100, 1000);
  EXPECT_EQ(a, utility::GenerateRandomPoints(42, 100, 1000));
  EXPECT_NE(a, utility::GenerateRandomPoints(43, 100, 1000));
  // The requested count is a lower bound: asking for 100 may give up to 200 points.
  EXPECT_GE(a.size(), 100u);
  EXPECT_LE(a.size(), 200u);
  for (const auto& [x, y] : a) {
    EXPECT_TRUE(x >= 0 && x <= 1000 && y >= 0 && y <= 1000);
  }
  EXPECT_TRUE(utility::GenerateRandomPoints(42, 0, 1000).empty());
  EXPECT_TRUE(utility::GenerateRandomPoints(42, -5, 1000).empty());
  EXPECT_TRUE(utility::GenerateRandomPoints(42, 5, -1).empty());
  // A limit of zero still yields points, all at the origin, while the negative limit above yields
  // none.
  for (const auto& p : utility::GenerateRandomPoints(7, 50, 0)) EXPECT_EQ(p, std::make_pair(0, 0));
}

}  // namespace
