#include "decoder/jpeg_headers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "decoder/media_fixture.h"

namespace {

using decoder_test::Bytes;

// ITU-T T.81 Tables K.1 and K.2 as printed (row-major), independent of the library's copy.
constexpr uint16_t kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint16_t kK2[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                              24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

Bytes Rebuild(const decoder_test::StrippedJpeg& s, uint8_t q, std::span<const uint8_t> lqt = {},
              std::span<const uint8_t> cqt = {}) {
  Bytes out;
  decoder::MakeJPEGHeaders(0, 0, s.type, q, s.width, s.height, lqt, cqt, out);
  if (out.empty()) return out;
  out.insert(out.end(), s.scan.begin(), s.scan.end());
  return out;
}

void ExpectSamePictures(const std::vector<Bytes>& original, const std::vector<Bytes>& rebuilt) {
  const auto a = decoder_test::ReferenceDecode("mjpeg", original);
  const auto b = decoder_test::ReferenceDecode("mjpeg", rebuilt);
  ASSERT_EQ(a.size(), original.size());
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].format, b[i].format);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(a[i].planes[p], b[i].planes[p]) << "picture " << i << " plane " << p;
  }
}

// q >= 128: the frame's own tables travel as the JPEG held them. (FFmpeg writes 4:2:2 as luma
// 2x2 and chroma 1x2 blocks, which no RFC 2435 type describes, so the clips are 4:2:0.)
TEST(MakeJPEGHeaders, ImageWithItsOwnTablesDecodesToTheSamePixels) {
  for (const int qscale : {2, 5, 12, 31}) {
    SCOPED_TRACE(testing::Message() << "qscale " << qscale);
    const auto clip = decoder_test::Encode({.encoder = "mjpeg", .width = 176, .height = 144, .frames = 2,
                                            .quality = qscale});
    std::vector<Bytes> rebuilt;
    for (const auto& jpeg : clip.packets) {
      decoder_test::StrippedJpeg s;
      ASSERT_TRUE(decoder_test::StripJpeg(jpeg, s));
      ASSERT_FALSE(s.tables.empty());
      EXPECT_EQ(s.type, 1);
      // One DQT table when luma and chroma share it.
      rebuilt.push_back(Rebuild(s, 255, s.tables[0], s.tables.back()));
    }
    ExpectSamePictures(clip.packets, rebuilt);
  }
}

// FFmpeg's encoder writes one table for all components unless told otherwise, and an RTP
// sender then carries that table alone (FFmpeg's: q 255, 64 bytes): chroma takes the luma
// table, and the pictures are the encoder's.
TEST(MakeJPEGHeaders, ImageWithOneTableAloneDecodesToTheSamePixels) {
  for (const int qscale : {2, 12}) {
    SCOPED_TRACE(testing::Message() << "qscale " << qscale);
    const auto clip = decoder_test::Encode({.encoder = "mjpeg", .width = 176, .height = 144, .frames = 3,
                                            .quality = qscale});
    std::vector<Bytes> rebuilt;
    for (const auto& jpeg : clip.packets) {
      decoder_test::StrippedJpeg s;
      ASSERT_TRUE(decoder_test::StripJpeg(jpeg, s));
      ASSERT_EQ(s.tables.size(), 1u);
      rebuilt.push_back(Rebuild(s, 255, s.tables[0], {}));
      ASSERT_FALSE(rebuilt.back().empty());
    }
    ExpectSamePictures(clip.packets, rebuilt);
  }
}

// q < 128: the encoder is given the RFC 2435 tables of q (row-major, as FFmpeg takes them) and
// writes them into its DQT in zig-zag order; the computed tables must match them byte for byte.
// FFmpeg fixes the DC entry at 8, so only q = 76, whose DC entries are 8, also decodes to the
// same pixels; for the other qualities the 63 AC entries are compared.
TEST(MakeJPEGHeaders, ComputedTablesAreTheOnesTheEncoderUsedInZigZagOrder) {
  for (const int q : {10, 30, 60, 76, 90}) {
    SCOPED_TRACE(testing::Message() << "q " << q);
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
    uint16_t luma[64], chroma[64];
    for (int i = 0; i < 64; ++i) {
      luma[i] = static_cast<uint16_t>(std::clamp((kK1[i] * scale + 50) / 100, 1, 255));
      chroma[i] = static_cast<uint16_t>(std::clamp((kK2[i] * scale + 50) / 100, 1, 255));
    }
    const auto clip = decoder_test::Encode({.encoder = "mjpeg", .width = 64, .height = 48, .frames = 2,
                                            .quality = 8, .luma_matrix = luma, .chroma_matrix = chroma});
    uint8_t ours[2][64];
    decoder::MakeQuantizationTables(q, ours[0], ours[1]);
    const size_t first = q == 76 ? 0 : 1;
    std::vector<Bytes> rebuilt;
    for (const auto& jpeg : clip.packets) {
      decoder_test::StrippedJpeg s;
      ASSERT_TRUE(decoder_test::StripJpeg(jpeg, s));
      ASSERT_EQ(s.tables.size(), 2u);
      for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(Bytes(s.tables[t].begin() + first, s.tables[t].end()), Bytes(ours[t] + first, ours[t] + 64));
      }
      rebuilt.push_back(Rebuild(s, static_cast<uint8_t>(q)));
    }
    if (q == 76) ExpectSamePictures(clip.packets, rebuilt);
  }
}

TEST(MakeQuantizationTables, ScalesTheStandardTables) {
  uint8_t luma[64], chroma[64];
  decoder::MakeQuantizationTables(50, luma, chroma);
  // Zig-zag order: (0,0) (0,1) (1,0) (2,0) (1,1) (0,2) ...
  EXPECT_EQ(Bytes(luma, luma + 6), (Bytes{16, 11, 12, 14, 12, 10}));
  EXPECT_EQ(Bytes(chroma, chroma + 6), (Bytes{17, 18, 18, 24, 21, 24}));
  EXPECT_EQ(luma[63], 99);
  for (const int q : {0, 1}) {
    decoder::MakeQuantizationTables(q, luma, chroma);
    EXPECT_TRUE(std::all_of(luma, luma + 64, [](uint8_t v) { return v == 255; })) << q;
    EXPECT_TRUE(std::all_of(chroma, chroma + 64, [](uint8_t v) { return v == 255; })) << q;
  }
  uint8_t l99[64], c99[64];
  decoder::MakeQuantizationTables(99, l99, c99);
  EXPECT_EQ(l99[0], 1);  // (16 x 2 + 50) / 100 = 0, limited to 1
  for (const int q : {100, 127}) {
    decoder::MakeQuantizationTables(q, luma, chroma);
    EXPECT_EQ(Bytes(luma, luma + 64), Bytes(l99, l99 + 64)) << q;
    EXPECT_EQ(Bytes(chroma, chroma + 64), Bytes(c99, c99 + 64)) << q;
  }
}

// Offset of the first segment with `marker` after SOI, or npos.
size_t FindSegment(const Bytes& h, uint8_t marker) {
  size_t pos = 2;
  while (pos + 4 <= h.size()) {
    if (h[pos + 1] == marker) return pos;
    pos += 2 + ((h[pos + 2] << 8) | h[pos + 3]);
  }
  return std::string::npos;
}

TEST(MakeJPEGHeaders, Layout) {
  const Bytes table(64, 7);
  const Bytes zeros(64, 0);
  const Bytes shorttable(63, 7);
  Bytes h;
  decoder::MakeJPEGHeaders(0, 0, 1, 50, 80, 60, {}, {}, h);
  ASSERT_EQ(h.size(), 605u);
  EXPECT_EQ(Bytes(h.begin(), h.begin() + 2), (Bytes{0xff, 0xd8}));
  const size_t sof = FindSegment(h, 0xc0);
  ASSERT_NE(sof, std::string::npos);
  EXPECT_EQ(Bytes(h.begin() + sof + 5, h.begin() + sof + 9), (Bytes{0x01, 0xe0, 0x02, 0x80}));
  EXPECT_EQ(h[sof + 11], 0x22);
  EXPECT_EQ(FindSegment(h, 0xdd), std::string::npos);
  EXPECT_EQ(Bytes(h.end() - 14, h.end()),
            (Bytes{0xff, 0xda, 0, 0x0c, 3, 0, 0, 1, 0x11, 2, 0x11, 0, 0x3f, 0}));

  decoder::MakeJPEGHeaders(16, 0, 64, 50, 80, 60, {}, {}, h);
  const size_t dri = FindSegment(h, 0xdd);
  ASSERT_EQ(dri, 2u + 2 * 69);  // right after the two DQT segments
  EXPECT_EQ(Bytes(h.begin() + dri, h.begin() + dri + 6), (Bytes{0xff, 0xdd, 0, 4, 0, 0x10}));
  EXPECT_EQ(h[FindSegment(h, 0xc0) + 11], 0x21);
  for (const uint8_t q : {50, 255}) {
    decoder::MakeJPEGHeaders(16, 0, 0, q, 80, 60, table, table, h);
    EXPECT_EQ(FindSegment(h, 0xdd), std::string::npos) << int(q);
  }

  // An all-zero, absent or short chroma table: table 1 is the luma table.
  const Bytes lumatable = [] {
    Bytes t(64);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i + 1);
    return t;
  }();
  for (const auto& chroma : {zeros, Bytes(), shorttable}) {
    decoder::MakeJPEGHeaders(0, 0, 1, 255, 80, 60, lumatable, chroma, h);
    ASSERT_EQ(h.size(), 605u) << chroma.size();
    EXPECT_EQ(Bytes(h.begin() + 2 + 5, h.begin() + 2 + 69), lumatable) << chroma.size();
    EXPECT_EQ(Bytes(h.begin() + 2 + 69 + 5, h.begin() + 2 + 2 * 69), lumatable) << chroma.size();
  }

  decoder::MakeJPEGHeaders(0, 0, 2, 60, 0, 60, {}, {}, h);
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[FindSegment(h, 0xc0) + 11], 0x22);
  EXPECT_EQ(h[FindSegment(h, 0xc0) + 7], 0);
  EXPECT_EQ(h[FindSegment(h, 0xc0) + 8], 0);

  const struct {
    const char* name;
    uint8_t type, q;
    std::span<const uint8_t> lqt, cqt;
  } empty[] = {
      {"type 128", 128, 50, table, table},
      {"own tables with type 2", 2, 200, table, table},
      {"no luma table", 1, 255, {}, table},
      {"no table at all", 1, 255, {}, {}},
      {"short luma table", 1, 255, shorttable, table},
      {"luma table alone with type 2", 2, 128, table, {}},
  };
  for (const auto& c : empty) {
    h = {1, 2, 3};
    decoder::MakeJPEGHeaders(0, 0, c.type, c.q, 80, 60, c.lqt, c.cqt, h);
    EXPECT_TRUE(h.empty()) << c.name;
  }
}

}  // namespace
