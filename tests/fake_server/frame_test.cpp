/*
 * Checks the frame codec on bytes in memory, without a socket: the exact header layout, the
 * reassembly of frames from pieces, and the limits on body size and inflated size. Encoded frames
 * go into a FrameReader through Append, and Next is called until no whole frame is left.
 */
#include "support/fake_server/frame.h"

#include <gtest/gtest.h>

namespace quarvex::test {
namespace {

TEST(FrameCodec, HeaderBytes) {
  EXPECT_EQ(HexDump(EncodeHeader(0, 0, 27, 1)), "00 00 00 00 00 00 00 00 1B 00 01 00");
  // Fields are little-endian: four bytes of size, four of flags, two of type, two of sequence.
  // Type 0x1F67 therefore appears as 67 1F, and the two flags combine to 3.
  EXPECT_EQ(HexDump(EncodeHeader(0x01020304, kFlagError | kFlagCompressed, 0x1F67, 0xFFFE)),
            "04 03 02 01 03 00 00 00 67 1F FE FF");
  EXPECT_EQ(HexDump(EncodeFrame(Frame{8039, 2, {0xAA, 0xBB}, kFlagError})),
            "02 00 00 00 01 00 00 00 67 1F 02 00 AA BB");
}

// Three frames (empty body, error flag, compressed flag) read back whole however the
// stream is cut: in two pieces at every offset, and byte by byte.
TEST(FrameReader, ReadsFramesAcrossEveryCut) {
  const std::vector<Frame> frames = {
      Frame{27, 1, {}},
      Frame{5, 2, {1, 2, 3, 4, 5}, kFlagError},
      CompressedFrame(8039, 0, ToBytes("log line")),
  };
  const Bytes stream = EncodeFrames(frames);

  // The first and last cuts make one of the two appends empty.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    FrameReader reader;
    std::vector<Frame> got;
    reader.Append(stream.data(), cut);
    while (auto f = reader.Next()) got.push_back(*f);
    reader.Append(stream.data() + cut, stream.size() - cut);
    while (auto f = reader.Next()) got.push_back(*f);
    EXPECT_EQ(got, frames) << "cut at " << cut;
    EXPECT_EQ(reader.buffered(), 0u);
  }

  FrameReader reader;
  std::vector<Frame> got;
  for (uint8_t byte : stream) {
    reader.Append(&byte, 1);
    while (auto f = reader.Next()) got.push_back(*f);
  }
  EXPECT_EQ(got, frames);
  EXPECT_TRUE(got[2].compressed());
  EXPECT_FALSE(got[2].error());
  EXPECT_EQ(Inflate(got[2].body), ToBytes("log line"));
}

TEST(FrameReader, RefusesABodyOverTheLimit) {
  const struct {
    uint32_t size;
    bool fails;
  } cases[] = {{16, false}, {17, true}, {0xFFFFFFFF, true}};
  for (const auto& c : cases) {
    FrameReader reader(16);
    // Only the header is fed, so Next returns nothing in every case and failed() alone tells
    // waiting from refusal. The limit of 16 is inclusive; the largest size would wrap to 11 if the
    // 12 header bytes were added in 32 bits.
    Bytes header = EncodeHeader(c.size, 0, 1, 1);
    reader.Append(header.data(), header.size());
    EXPECT_FALSE(reader.Next()) << c.size;
    EXPECT_EQ(reader.failed(), c.fails) << c.size;
  }
}

TEST(Inflate, RoundTripAndRefusals) {
  Bytes plain(100000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 % 251);
  const Bytes packed = Deflate(plain);
  EXPECT_EQ(Inflate(packed), plain);
  EXPECT_EQ(Inflate(Deflate(Bytes{})), Bytes{});

  EXPECT_FALSE(Inflate(Bytes(packed.begin(), packed.end() - 1))) << "truncated";
  EXPECT_FALSE(Inflate(ToBytes("not a zlib stream"))) << "garbage";
  Bytes trailing = packed;
  trailing.push_back(0);
  EXPECT_FALSE(Inflate(trailing)) << "bytes after the stream";
  // This limit is inclusive too: 100000 bytes fit into 100000 but not into 99999.
  EXPECT_TRUE(Inflate(packed, plain.size()));
  EXPECT_FALSE(Inflate(packed, plain.size() - 1)) << "over the limit";
}

}  // namespace
}  // namespace quarvex::test
