// The fixture's own layout, checked against worked examples of the format, so that a store it
// writes is a store the format describes.
#include "support/store_builder/store_builder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/store_builder/store_reader.h"
#include "support/temp_dir/temp_dir.h"

namespace {

using namespace store_builder;

// 256 KiB, the same value as kMinChunkSize: 64 pages of 4096 bytes. Chunk k therefore starts at
// file offset 4096 + k * 262144.
constexpr uint64_t C = 262144;

// Writes an empty store to disk and reads it back raw, so the header is compared with literal
// bytes rather than with the builder's own constants.
TEST(StoreBuilder, HeaderBytesAndSparseFile) {
  test_support::TempDir dir;
  StoreBuilder store(C, 4, 0x1122334455667788ULL);
  store.WriteTo(dir / "s");
  const StoreReader disk(dir / "s");
  ASSERT_EQ(disk.size(), 4096 + 4 * C);
  // The fields are little-endian and packed without padding: C = 0x40000 starts at offset 12 and
  // leaves its one non-zero byte, 4, at offset 14.
  const std::vector<uint8_t> expected = {1,    0,    0,    0,    0x60, 0x41, 0x8E, 0x97, 0x1A, 0x02,
                                         0x56, 0x00, 0,    0,    4,    0,    0,    0,    0,    0,
                                         0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::vector<uint8_t>(disk.bytes().begin(), disk.bytes().begin() + 28), expected);
  // An empty store has an all-zero map, and kind 0 means free, so nothing after the identifier may
  // be set.
  EXPECT_TRUE(disk.IsZero(28, disk.size() - 28));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "s").c_str(), &st), 0);
  EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, 64 * 1024u);  // only the header page is stored
}

// SetIndexPage also writes the map entry of its chunk, which is why chunk 1 reads back as kind 1
// without a SetMapEntry call. Slot 169 is the last of the 170, so the test reaches the page's
// upper edge.
TEST(StoreBuilder, MapEntriesAndIndexSlots) {
  StoreBuilder store(C, 4, 1);
  store.SetMapEntry(2, 0xABCDEF, 2).SetIndexPage(1, 3, 9, {{169, 2, 10, 20}});
  const StoreReader disk(store.ToBytes());
  EXPECT_EQ(disk.MapEntry(2), (MapValue{0xABCDEF, 2}));
  EXPECT_EQ(disk.bytes()[4096 + 8 + 3], 2);
  // The map entry of an index chunk keeps track 0; track 9 is stored in the page itself.
  EXPECT_EQ(disk.MapEntry(1), (MapValue{0, 1}));
  EXPECT_EQ(disk.PageTrack(1, 3), 9u);
  EXPECT_EQ(disk.Slot(1, 3, 169).end, 20u);
  // Slot 169 starts at 4 + 24 * 169 = 4060 within the page and ends at 4084, which leaves the 12
  // unused bytes checked next.
  EXPECT_EQ(disk.U(4096 + C + 3 * 4096 + 4 + 24 * 169, 8), 2u);
  EXPECT_TRUE(disk.IsZero(4096 + C + 3 * 4096 + 4084, 12));
}

TEST(StoreBuilder, FirstFrameEndsAtTheChunkEndWithAZeroRecordAfterIt) {
  StoreBuilder store(C, 4, 1);
  Frame frame;
  frame.time = 1000;
  frame.payload.assign(100, 0xAA);
  const uint64_t position = store.SetDataChunk(2, 7, {frame});
  // The returned position is relative to the chunk, not to the file, as are the offsets in the
  // records.
  EXPECT_EQ(position, C - 100);
  const StoreReader disk(store.ToBytes());
  EXPECT_EQ(disk.Record(2, 0), (RecordValue{static_cast<uint32_t>(C - 100), 100, 1000, 0}));
  EXPECT_EQ(disk.Record(2, 1), RecordValue{});
  EXPECT_EQ(disk.ChunkBytes(2, C - 100, 100), std::vector<uint8_t>(100, 0xAA));
  EXPECT_EQ(disk.MapEntry(2), (MapValue{7, 2}));
}

// Two frames, so that the second block has to sit directly below the first: 262144 - 50 = 262094,
// less 386 bytes, gives position 261708.
TEST(StoreBuilder, BlockWithCrcSignatureAndIv) {
  StoreBuilder store(C, 4, 1);
  Frame plain;
  plain.time = 10;
  plain.payload.assign(50, 1);
  Frame full;
  full.time = 20;
  full.payload.assign(112, 2);
  full.marker = true;
  full.crc = true;
  full.signature = std::vector<uint8_t>(256, 3);
  full.iv = std::vector<uint8_t>(16, 4);
  const uint64_t position = store.SetDataChunk(2, 7, {plain, full});
  // size + 2 + 256 + 16 bytes below the previous block, the IV in its last 16 bytes.
  EXPECT_EQ(position, C - 50 - (112 + 2 + 256 + 16));
  const StoreReader disk(store.ToBytes());
  const RecordValue r = disk.Record(2, 1);
  EXPECT_EQ(r.offset, position);
  EXPECT_EQ(r.size, 112u);
  EXPECT_EQ(r.flags, kFlagMarker | kFlagCrc | kFlagSignature | kFlagEncrypted);
  // The CRC covers the payload alone and is stored low byte first, directly after it.
  const uint16_t crc = Crc16Xmodem(full.payload.data(), full.payload.size());
  EXPECT_EQ(disk.ChunkBytes(2, r.offset + 112, 2), (std::vector<uint8_t>{uint8_t(crc), uint8_t(crc >> 8)}));
  EXPECT_EQ(disk.ChunkBytes(2, r.offset + 114, 256), std::vector<uint8_t>(256, 3));
  EXPECT_EQ(disk.ChunkBytes(2, C - 50 - 16, 16), std::vector<uint8_t>(16, 4));
  EXPECT_EQ(disk.Record(2, 2), RecordValue{});
  // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits; it ties the
  // fixture's own CRC to the standard.
  EXPECT_EQ(Crc16Xmodem(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x31C3);
}

TEST(StoreBuilder, CorruptorsChangeOneField) {
  StoreBuilder store(C, 4, 5);
  const auto before = store.ToBytes();
  store.SetHeaderField(HeaderField::kChunkSize, 0);
  const auto after = store.ToBytes();
  size_t differing = 0;
  for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
  EXPECT_EQ(differing, 1u);  // C = 0x40000 has one non-zero byte
  // The header can still be read with a chunk size of 0, because its field offsets do not depend
  // on that size.
  EXPECT_EQ(StoreReader(after).Header(HeaderField::kChunkSize), 0u);
  store.Resize(4096 + 2 * C);
  EXPECT_EQ(store.ToBytes().size(), 4096 + 2 * C);
}

}  // namespace
