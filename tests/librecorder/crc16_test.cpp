#include "librecorder/crc16.h"

#include <string_view>

#include <gtest/gtest.h>

#include "support/store_builder/store_layout.h"

namespace {

TEST(Crc16, KnownAnswerAndContinuation) {
  constexpr std::string_view kCheck = "123456789";
  EXPECT_EQ(librecorder::Crc16(0, kCheck.data(), kCheck.size()), 0x31C3);  // CRC-16/XMODEM check value
  EXPECT_EQ(librecorder::Crc16(0, "", 0), 0);
  // Buffers taken one after the other give the CRC of their concatenation.
  const uint16_t part = librecorder::Crc16(0, kCheck.data(), 4);
  EXPECT_EQ(librecorder::Crc16(part, kCheck.data() + 4, kCheck.size() - 4), 0x31C3);
  // The fixture's bitwise reference agrees on other input.
  uint8_t bytes[300];
  for (int i = 0; i < 300; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  EXPECT_EQ(librecorder::Crc16(0, bytes, sizeof bytes), store_builder::Crc16Xmodem(bytes, sizeof bytes));
}

}  // namespace
