/*
 * Checks a byte search and an in-place bit swap with tables of small cases. The search returns a
 * pointer into the data, or null when there is no match or when a pointer is null or a length is
 * zero.
 */
#include "utility/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace {

TEST(FindBytes, Cases) {
  // "abcd" matches only at 3, after a partial match at 0, so the search must resume correctly;
  // "dab" ends on the very last byte.
  const std::string_view data = "abcabcdab";
  const struct {
    const char* pattern;
    long offset;  // -1: not found
  } cases[] = {
      {"abcd", 3}, {"a", 0}, {"ab", 0}, {"dab", 6}, {"b", 1}, {"abcabcdab", 0},
      {"abcabcdabc", -1},  // longer than the data
      {"x", -1},
  };
  for (const auto& c : cases) {
    const void* found = utility::FindBytes(data.data(), data.size(), c.pattern, std::strlen(c.pattern));
    const long offset = found ? static_cast<const char*>(found) - data.data() : -1;
    EXPECT_EQ(offset, c.offset) << c.pattern;
  }
  EXPECT_EQ(utility::FindBytes(nullptr, 5, "a", 1), nullptr);
  EXPECT_EQ(utility::FindBytes(data.data(), data.size(), nullptr, 1), nullptr);
  EXPECT_EQ(utility::FindBytes(data.data(), 0, "a", 1), nullptr);
  EXPECT_EQ(utility::FindBytes(data.data(), data.size(), "a", 0), nullptr);
}

TEST(SwapBits, Cases) {
  // Bits are numbered from the least significant bit of the first byte onwards: index 8 is bit 0
  // of the second byte, and 15 is its top bit.
  const struct {
    uint8_t before[2];
    uint32_t a, b;
    uint8_t after[2];
  } cases[] = {
      {{0x01, 0x00}, 0, 1, {0x02, 0x00}},
      {{0x80, 0x00}, 7, 8, {0x00, 0x01}},
      {{0x00, 0x01}, 7, 8, {0x80, 0x00}},
      {{0x81, 0x00}, 0, 7, {0x81, 0x00}},  // equal bits
      {{0x5a, 0xa5}, 3, 3, {0x5a, 0xa5}},  // same index
      {{0x00, 0x80}, 15, 0, {0x01, 0x00}},
  };
  for (const auto& c : cases) {
    // SwapBits changes the buffer itself, so it works on a copy of the constant table row.
    uint8_t buffer[2] = {c.before[0], c.before[1]};
    utility::SwapBits(buffer, c.a, c.b);
    EXPECT_EQ(buffer[0], c.after[0]) << c.a << " " << c.b;
    EXPECT_EQ(buffer[1], c.after[1]) << c.a << " " << c.b;
  }
}

}  // namespace
