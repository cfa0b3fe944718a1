/*
 * Holds the twelve-byte message header to exact bytes: size and flags take four bytes each,
 * message number and sequence two each, all with the lowest byte first. One table drives both
 * encoding and decoding, so a mistake made alike in both directions still fails.
 */
#include "client/message_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace quarvex::client {
namespace {

using Bytes = std::array<uint8_t, MessageHeader::kSize>;

// The header's values beside the bytes they must become.
struct Golden {
  uint32_t size;
  bool error;
  bool compressed;
  uint16_t message;
  uint16_t sequence;
  Bytes bytes;
};

// Error is bit 0 and compressed bit 1 of the byte at index 4, so both together give 3. In the row
// with size 0x01020304 the size becomes 04 03 02 01, and message 8053, which is 0x1F75, becomes 75
// 1F.
const Golden kGolden[] = {
    {0, false, false, 27, 1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x01, 0x00}},
    {0, true, false, 27, 1, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x01, 0x00}},
    {0, false, true, 27, 1, {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x01, 0x00}},
    {16, true, true, 37, 2, {0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x25, 0x00, 0x02, 0x00}},
    {0, false, false, 27, 65535, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1B, 0x00, 0xFF, 0xFF}},
    {0x01020304, false, false, 8053, 0x0A0B,
     {0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x75, 0x1F, 0x0B, 0x0A}},
    {0xFFFFFFFF, true, true, 0xFFFF, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
};

TEST(MessageHeader, EncodesGoldenBytes) {
  for (const auto& g : kGolden) {
    const MessageHeader header(g.size, g.error, g.compressed, Message{g.message}, g.sequence);
    EXPECT_EQ(header.Encode(), g.bytes) << "message " << g.message << " sequence " << g.sequence;
  }
}

TEST(MessageHeader, DecodesGoldenBytes) {
  for (const auto& g : kGolden) {
    const auto header = MessageHeader::Decode(g.bytes.data(), g.bytes.size());
    ASSERT_TRUE(header) << "message " << g.message;
    EXPECT_EQ(header->size, g.size);
    EXPECT_EQ(header->GetError(), g.error);
    EXPECT_EQ(header->GetCompressed(), g.compressed);
    EXPECT_EQ(header->GetMessage(), Message{g.message});
    EXPECT_EQ(header->sequence, g.sequence);
  }
}

TEST(MessageHeader, EachFlagLooksAtItsOwnBitOnly) {
  const struct {
    uint32_t flags;
    bool error;
    bool compressed;
  } cases[] = {
      {0xFFFFFFFC, false, false}, {0xFFFFFFFD, true, false}, {0xFFFFFFFE, false, true},
      {0xFFFFFFFF, true, true},   {0x80000004, false, false}, {0x00000101, true, false},
      {0x40000002, false, true},
  };
  for (const auto& c : cases) {
    Bytes bytes{};
    // Writes the flags lowest byte first at indexes 4 to 7: 0x80000004 becomes 04 00 00 80.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(c.flags >> (8 * i));
    const auto header = MessageHeader::Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(header);
    // Bits without a meaning here are kept in the raw flags, not masked off.
    EXPECT_EQ(header->flags, c.flags);
    EXPECT_EQ(header->GetError(), c.error) << std::hex << c.flags;
    EXPECT_EQ(header->GetCompressed(), c.compressed) << std::hex << c.flags;
  }
}

// Lengths 0 to 11 all fail. A null pointer fails too, even with a sufficient length.
TEST(MessageHeader, ShortInputGivesNoHeader) {
  const Bytes bytes{};
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(MessageHeader::Decode(bytes.data(), length)) << length;
  }
  EXPECT_FALSE(MessageHeader::Decode(nullptr, 12));
}

TEST(MessageHeader, ReadsOnlyTheFirstTwelveBytes) {
  // Size 2 describes the trailing AB CD, which decoding leaves alone.
  const uint8_t frame[] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x07, 0x00, 0xAB, 0xCD};
  const auto header = MessageHeader::Decode(frame, sizeof frame);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size, 2u);
  EXPECT_EQ(header->sequence, 7);
}

TEST(MessageHeader, DefaultIsAnEmptyFrameOfMessageZero) {
  const Bytes zero{};
  EXPECT_EQ(MessageHeader().Encode(), zero);
}

}  // namespace
}  // namespace quarvex::client
