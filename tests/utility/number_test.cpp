/*
 * Checks the number helpers with tables of inputs and exact results, mostly at the edges: NaN,
 * reversed bounds, 64-bit wraparound, the lowest int32_t and the first value each decimal writer
 * refuses.
 */
#include "utility/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(Clamp, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The results fix the order of the steps: the value is raised to low first and lowered to high
  // second. NaN becomes low in the first step, so (NaN, 0, 10) gives 0, while (NaN, 10, 0) goes to
  // 10 and then to 0.
  const struct {
    double value, low, high, result;
  } cases[] = {
      {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10},
      {nan, 0, 10, 0},
      {nan, 10, 0, 0},  // low not below high: NaN ends at high
      {5, 10, 0, 0},    // raised to 10, then lowered to 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utility::Clamp(c.value, c.low, c.high), c.result) << c.value;
    EXPECT_EQ(utility::Clamp(static_cast<float>(c.value), static_cast<float>(c.low),
                             static_cast<float>(c.high)),
              static_cast<float>(c.result))
        << c.value;
  }
}

TEST(Factorial, Cases) {
  EXPECT_EQ(utility::Factorial(0), 1u);
  EXPECT_EQ(utility::Factorial(1), 1u);
  EXPECT_EQ(utility::Factorial(5), 120u);
  // 20! is the largest factorial that fits in 64 bits.
  EXPECT_EQ(utility::Factorial(20), 2432902008176640000u);
  EXPECT_EQ(utility::Factorial(21), 2432902008176640000u * 21u);  // wrapped modulo 2^64
  EXPECT_EQ(utility::Factorial(3, 6), 120u);  // 4 x 5 x 6
  EXPECT_EQ(utility::Factorial(6, 6), 1u);
  EXPECT_EQ(utility::Factorial(7, 6), 1u);
  // The upper bound is the largest uint32_t. A 32-bit counter tested with <= would wrap to 0 and
  // loop forever; the result is the single factor 4294967295.
  EXPECT_EQ(utility::Factorial(4294967294u, 4294967295u), 4294967295u);
}

TEST(Digits, Cases) {
  using V = std::vector<int32_t>;
  // The braces make a vector with one element, 0, not a vector of length 0.
  EXPECT_EQ(utility::Digits(0), V{0});
  EXPECT_EQ(utility::Digits(7), V{7});
  EXPECT_EQ(utility::Digits(1203), (V{1, 2, 0, 3}));
  EXPECT_EQ(utility::Digits(-12), (V{-1, -2}));
  // Each digit carries the sign. The lowest int32_t has no positive counterpart in 32 bits, so
  // negating it first would overflow.
  EXPECT_EQ(utility::Digits(INT32_MIN), (V{-2, -1, -4, -7, -4, -8, -3, -6, -4, -8}));
}

TEST(AppendDecimal, Cases) {
  using Append = void (*)(int32_t, std::vector<char>&);
  // An empty text marks a refused value: negative, or above the writer's limit. The limit is not
  // simply the digit count, as AppendDecimal2 takes 61 but refuses 62. The numbered writers pad
  // with zeros; AppendDecimal does not.
  const struct {
    const char* name;
    Append append;
    int32_t value;
    const char* text;
  } cases[] = {
      {"AppendDigit", utility::AppendDigit, 0, "0"},
      {"AppendDigit", utility::AppendDigit, 9, "9"},
      {"AppendDigit", utility::AppendDigit, 10, ""},
      {"AppendDigit", utility::AppendDigit, -1, ""},
      {"AppendDecimal", utility::AppendDecimal, 0, "0"},
      {"AppendDecimal", utility::AppendDecimal, 42, "42"},
      {"AppendDecimal", utility::AppendDecimal, 305, "305"},
      {"AppendDecimal", utility::AppendDecimal, 9999, "9999"},
      {"AppendDecimal", utility::AppendDecimal, 10000, ""},
      {"AppendDecimal2", utility::AppendDecimal2, 0, "00"},
      {"AppendDecimal2", utility::AppendDecimal2, 7, "07"},
      {"AppendDecimal2", utility::AppendDecimal2, 61, "61"},
      {"AppendDecimal2", utility::AppendDecimal2, 62, ""},
      {"AppendDecimal3", utility::AppendDecimal3, 5, "005"},
      {"AppendDecimal3", utility::AppendDecimal3, 999, "999"},
      {"AppendDecimal3", utility::AppendDecimal3, 1000, ""},
      {"AppendDecimal4", utility::AppendDecimal4, 42, "0042"},
      {"AppendDecimal4", utility::AppendDecimal4, 9999, "9999"},
      {"AppendDecimal4", utility::AppendDecimal4, 10000, ""},
      {"AppendDecimal4", utility::AppendDecimal4, -5, ""},
  };
  for (const auto& c : cases) {
    // The leading 'x' shows that a writer adds to the existing content, and that a refused value
    // leaves it untouched.
    std::vector<char> out{'x'};
    c.append(c.value, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("x") + c.text)
        << c.name << "(" << c.value << ")";
  }
}

}  // namespace
