/*
 * Pins the store's byte layout and size limits by checking single bytes of serialized values, so a
 * moved field or a changed byte order fails here even where writing and parsing still agree with
 * each other.
 */
#include "librecorder/format.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using namespace librecorder;

TEST(Format, HeaderFieldsSitAtTheirUnalignedOffsets) {
  alignas(4096) uint8_t page[4096] = {};
  Header h;
  h.chunk_size = 0x40000;
  h.identifier = 0x0102030405060708ULL;
  h.Serialize(page);
  const uint8_t signature[] = {0x60, 0x41, 0x8E, 0x97, 0x1A, 0x02, 0x56, 0x00};
  EXPECT_EQ(page[0], 1);
  EXPECT_EQ(std::memcmp(page + 4, signature, 8), 0);
  // The chunk size starts at byte 12, low byte first, so 0x40000 has its only nonzero byte, 0x04,
  // at byte 14.
  EXPECT_EQ(page[12 + 2], 0x04);
  EXPECT_EQ(page[20], 0x08);
  EXPECT_EQ(page[27], 0x01);
  const Header back = Header::Parse(page);
  EXPECT_EQ(back.signature, kSignature);
  EXPECT_EQ(back.identifier, h.identifier);
}

TEST(Format, MapEntryBytes) {
  const MapEntry e = MapEntry::Make(0xABCDEF, kKindData);
  uint8_t bytes[4];
  StoreU32(bytes, e.raw);
  EXPECT_EQ(bytes[0], 0xEF);
  EXPECT_EQ(bytes[1], 0xCD);
  EXPECT_EQ(bytes[2], 0xAB);
  EXPECT_EQ(bytes[3], 2);
  EXPECT_EQ(MapEntry{LoadU32(bytes)}.TrackId(), 0xABCDEFu);
  EXPECT_EQ(MapEntry::Make(0x1000001, 1).TrackId(), 1u);  // only 24 bits of an id fit
}

TEST(Format, ChunkSizesAndHeaderChunks) {
  EXPECT_FALSE(IsValidChunkSize(0));
  EXPECT_FALSE(IsValidChunkSize(262144 + 4096));
  EXPECT_TRUE(IsValidChunkSize(262144));
  // 2^31 - 262144 is the largest multiple of 262144 below the excluded 2^31.
  EXPECT_TRUE(IsValidChunkSize((uint64_t{1} << 31) - 262144));
  EXPECT_FALSE(IsValidChunkSize(uint64_t{1} << 31));
}

}  // namespace
