/*
 * Checks how RTP payloads become Annex B byte streams for H.264 and H.265. A payload is one block
 * of bytes plus the offsets at which its second and later pieces begin. Clips from real encoders
 * are packetised by the fixture, converted back and compared with what the encoder wrote;
 * hand-made tables then go through the packet forms and the fault codes. The tables compare the
 * output as well as the code, so the bytes written before a fault are part of what is expected.
 */
#include "decoder/annexb.h"

#include <gtest/gtest.h>

#include "decoder/media_fixture.h"

namespace {

using decoder_test::Bytes;

const Bytes kStart = {0, 0, 0, 1};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Pieces back to back with their offsets, in a heap block of exactly their size so that the
// sanitizers see any read past the end.
struct Input {
  Bytes payload;
  // Where each piece but the first begins; n pieces give n - 1 offsets, and a single piece leaves
  // this empty.
  std::vector<uint32_t> offsets;
  explicit Input(std::initializer_list<Bytes> pieces) {
    for (const auto& p : pieces) {
      // The loop variable refers to the list's own element, so comparing addresses finds the first
      // piece, which starts at 0 and gets no offset. Pieces of 4, 2 and 3 bytes give offsets 4 and
      // 6.
      if (&p != pieces.begin()) offsets.push_back(static_cast<uint32_t>(payload.size()));
      payload.insert(payload.end(), p.begin(), p.end());
    }
    // Growing by insert can leave spare capacity behind the last byte, where an overrun might go
    // unnoticed.
    payload.shrink_to_fit();
  }
  // Takes the offsets as they are, so that a case can hold ones the list form cannot produce:
  // decreasing or past the end.
  Input(Bytes bytes, std::vector<uint32_t> offs) : payload(std::move(bytes)), offsets(std::move(offs)) {}
};

int H264(const Input& in, Bytes& out) {
  return decoder::H264ToAnnexB(in.offsets.data(), in.offsets.size(), in.payload.data(), in.payload.size(), out);
}
// `donl` tells the converter that the payload carries decoding order numbers; nothing in the bytes
// themselves says so.
int H265(const Input& in, Bytes& out, bool donl = false) {
  return decoder::H265ToAnnexB(donl, in.offsets.data(), in.offsets.size(), in.payload.data(), in.payload.size(), out);
}

// --- Round trips with real encoder output -------------------------------------------------

struct RoundTrip {
  const char* name;
  const char* encoder;
  int width, height;
  bool donl;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class AnnexBRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(AnnexBRoundTrip, PacketisedAccessUnitsComeBackAsTheEncoderWroteThem) {
  const auto& c = GetParam();
  const bool h265 = std::string(c.encoder) == "libx265";
  const auto clip = decoder_test::Encode({.encoder = c.encoder, .width = c.width, .height = c.height,
                                          .frames = 4, .quality = 20});
  ASSERT_FALSE(clip.packets.empty());
  // Collected over the whole clip. Without them a clip of small units alone would pass and leave
  // reassembly untested.
  bool fragmented = false, aggregated = false;
  // Shared by all packets of the clip, so bytes left over from an earlier call would show up as a
  // difference.
  Bytes out;
  for (const auto& packet : clip.packets) {
    const auto rtp = h265 ? decoder_test::PacketiseH265(packet, c.donl) : decoder_test::PacketiseH264(packet);
    // Visits the first byte of each piece. Index 0 is the start of the payload, which the offsets
    // leave out, so the loop runs one past their count.
    for (size_t i = 0; i <= rtp.offsets.size(); ++i) {
      const uint8_t b = rtp.payload[i == 0 ? 0 : rtp.offsets[i - 1]];
      // H.265 has the type in bits 1 to 6 of the first header byte, H.264 in the low five bits:
      // 0x62 gives 49 and 0x7c gives 28, the fragmentation types looked for next.
      const unsigned type = h265 ? (b >> 1) & 0x3f : b & 0x1f;
      fragmented = fragmented || type == (h265 ? 49u : 28u);
      aggregated = aggregated || type == (h265 ? 48u : 24u);
    }
    const Input in(rtp.payload, rtp.offsets);
    ASSERT_EQ(h265 ? H265(in, out, c.donl) : H264(in, out), 0);
    // RTP carries no start codes; both encoders write three-byte ones before some NAL units,
    // the depacketiser writes four-byte ones everywhere.
    EXPECT_EQ(out, decoder_test::NormaliseStartCodes(packet));
  }
  EXPECT_TRUE(fragmented) << "no NAL unit above the MTU: the clip does not test fragmentation";
  EXPECT_TRUE(aggregated);
}

// The names end up in the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Clips, AnnexBRoundTrip,
                         ::testing::Values(RoundTrip{"h264_64x48", "libx264", 64, 48, false},
                                           RoundTrip{"h264_176x144", "libx264", 176, 144, false},
                                           RoundTrip{"h265_176x144", "libx265", 176, 144, false},
                                           RoundTrip{"h265_176x144_donl", "libx265", 176, 144, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- H.264 cases ----------------------------------------------------------------------------

struct Case {
  const char* name;
  Input in;
  // 0 is success. The other numbers belong to one codec's table: an offset beyond the payload is 2
  // for H.264 and 3 for H.265.
  int code;
  Bytes out;  // what the walk wrote, also on failure
};

TEST(H264ToAnnexB, Cases) {
  const Bytes idr = {0x65, 0x88, 0x84, 0x21};
  const Bytes sps = {0x67, 0x42, 0xe0, 0x1f};
  const Bytes pps = {0x68, 0xce, 0x3c, 0x80};
  // A start fragment rebuilds the NAL header from two bytes: 0x7c gives the upper bits 0x60 and
  // 0x85 the type 5, together 0x65. Later fragments add payload only, which is why a middle one
  // alone yields bare bytes. In a STAP-A a two-byte size, high byte first, precedes each unit.
  // Offsets are judged piece by piece: with {4, 2} the first unit is written before the second
  // offset is refused.
  const Case cases[] = {
      {"single unit", Input{idr}, 0, Cat({kStart, idr})},
      {"FU-A start middle end", Input{{0x7c, 0x85, 1, 2}, {0x7c, 0x05, 3}, {0x7c, 0x45, 4, 5}}, 0,
       Cat({kStart, {0x65, 1, 2, 3, 4, 5}})},
      {"middle fragment alone", Input{{0x7c, 0x05, 7, 8}}, 0, {7, 8}},
      {"STAP-A of SPS and PPS then IDR", Input{Cat({{0x78, 0, 4}, sps, {0, 4}, pps}), idr}, 0,
       Cat({kStart, sps, kStart, pps, kStart, idr})},
      {"FU-B start skips its DON", Input{{0x7d, 0x85, 0x12, 0x34, 9}, {0x7c, 0x45, 10}}, 0,
       Cat({kStart, {0x65, 9, 10}})},
      // Faults, one row per class.
      {"empty payload", Input(Bytes{}, {}), 1, {}},
      {"offset beyond the payload", Input(idr, {9}), 2, {}},
      {"decreasing offsets", Input(Cat({idr, idr}), {4, 2}), 2, Cat({kStart, idr})},
      {"empty piece in the middle", Input(Cat({idr, idr}), {4, 4}), 1, Cat({kStart, idr})},
      {"STAP-A header only", Input{{0x78}}, 1, {}},
      {"STAP-A size past the end", Input{{0x78, 0, 9, 0x67, 1}}, 1, {}},
      {"STAP-A zero size", Input{{0x78, 0, 0, 0x67}}, 1, {}},
      {"STAP-A half a size field", Input{Cat({{0x78, 0, 4}, sps, {0}})}, 1, Cat({kStart, sps})},
      {"FU-A of two bytes", Input{{0x7c, 0x85}}, 1, {}},
      {"FU-B that does not start", Input{{0x7d, 0x05, 0, 1, 2}}, 1, {}},
      {"FU-B without payload", Input{{0x7d, 0x85, 0, 1}}, 1, {}},
      {"STAP-B", Input{{0x79, 0, 0, 0, 1, 0x65}}, 1, {}},
      {"MTAP16", Input{{0x7a, 1, 2, 3}}, 1, {}},
      {"type 30", Input{{0x7e, 1}}, 1, {}},
  };
  for (const auto& c : cases) {
    Bytes out = {0xaa};  // emptied by the call
    EXPECT_EQ(H264(c.in, out), c.code) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(H264ToAnnexB, ReusesTheOutputAndKeepsNothingFromTheLastCall) {
  Bytes out;
  // Has to come before the pointer is taken. Both outputs fit in the reserved space, so an
  // unchanged address shows that the call empties the vector without giving up its storage.
  out.reserve(4096);
  const auto* data = out.data();
  ASSERT_EQ(H264(Input{{0x65, 1, 2, 3}}, out), 0);
  ASSERT_EQ(H264(Input{{0x41, 9}}, out), 0);
  EXPECT_EQ(out, Cat({kStart, {0x41, 9}}));
  EXPECT_EQ(out.data(), data);
}

// --- H.265 cases ----------------------------------------------------------------------------

TEST(H265ToAnnexB, Cases) {
  // The first bytes hold the types shifted left by one: 0x40 is 32, 0x42 is 33 and 0x26 is 19. The
  // 0x01 after them means layer 0 and a TID field of 1.
  const Bytes vps = {0x40, 0x01, 0x0c, 0x01};
  const Bytes sps = {0x42, 0x01, 0x01, 0x01};
  const Bytes idr = {0x26, 0x01, 0xaf, 0x05};
  // The fragment row rebuilds its header from the type in the third byte: 0x93 is the start bit
  // plus 19, and 19 << 1 gives 0x26, followed by the 0x01 of the payload header. Among the faults,
  // 0x66 is type 51, and 0x09 in the second byte is layer 1 with a TID field of 1.
  const Case cases[] = {
      {"single units", Input{vps, idr}, 0, Cat({kStart, vps, kStart, idr})},
      {"aggregation of VPS and SPS", Input{Cat({{0x60, 0x01, 0, 4}, vps, {0, 4}, sps}), idr}, 0,
       Cat({kStart, vps, kStart, sps, kStart, idr})},
      {"FU start and end", Input{{0x62, 0x01, 0x93, 1, 2}, {0x62, 0x01, 0x53, 3}}, 0,
       Cat({kStart, {0x26, 0x01, 1, 2, 3}})},
      // Faults.
      {"empty payload", Input(Bytes{}, {}), 1, {}},
      {"empty piece", Input(Cat({vps, vps}), {4, 4}), 2, Cat({kStart, vps})},
      {"one-byte piece", Input{vps, {0x40}}, 2, Cat({kStart, vps})},
      {"offset beyond the payload", Input(vps, {12}), 3, {}},
      {"decreasing offsets", Input(Cat({vps, vps}), {4, 2}), 3, Cat({kStart, vps})},
      {"type above 50", Input{{0x66, 0x01, 0}}, 4, {}},
      {"layer id 1", Input{{0x40, 0x09, 0}}, 5, {}},
      {"layer id 1 on an aggregation", Input{{0x60, 0x09, 0, 2, 0x40, 0x01}}, 5, {}},
      {"TID 0", Input{vps, {0x60, 0x00, 0, 2, 0x40, 0x01}}, 6, Cat({kStart, vps})},
      {"PACI", Input{{0x64, 0x01, 0, 0}}, 7, {}},
      {"FU of three bytes", Input{{0x62, 0x01, 0x93}}, 7, {}},
      {"aggregation header only", Input{{0x60, 0x01}}, 7, {}},
      {"aggregation size past the end", Input{{0x60, 0x01, 0, 9, 0x40, 0x01}}, 7, {}},
      {"aggregation unit of one byte", Input{{0x60, 0x01, 0, 1, 0x40}}, 7, {}},
      {"aggregation half a size field", Input{Cat({{0x60, 0x01, 0, 4}, vps, {0}})}, 7, Cat({kStart, vps})},
  };
  for (const auto& c : cases) {
    Bytes out = {0xaa};
    EXPECT_EQ(H265(c.in, out), c.code) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(H265ToAnnexB, DecodingOrderNumbersAreSkippedWhereTheyTravel) {
  const Bytes vps = {0x40, 0x01, 0x0c};
  const Bytes sps = {0x42, 0x01, 0x01};
  // A two-byte DONL sits before the payload of a single unit or first fragment and before the
  // first size in an aggregation; later aggregated units have a one-byte DOND before their size.
  // In the second row 0, 5 is the DONL, 0, 3 a size, 1 the DOND and 0, 3 the next size. None of
  // these bytes may reach the output.
  const Case cases[] = {
      {"single unit", Input{{0x26, 0x01, 0x12, 0x34, 7, 8}}, 0, Cat({kStart, {0x26, 0x01, 7, 8}})},
      {"aggregation: DONL then DOND", Input{Cat({{0x60, 0x01, 0, 5, 0, 3}, vps, {1, 0, 3}, sps})}, 0,
       Cat({kStart, vps, kStart, sps})},
      {"fragments: DONL in the first only", Input{{0x62, 0x01, 0x93, 0, 5, 1}, {0x62, 0x01, 0x53, 2}}, 0,
       Cat({kStart, {0x26, 0x01, 1, 2}})},
      {"single unit without payload", Input{{0x26, 0x01, 0x12, 0x34}}, 7, {}},
      {"first fragment without payload", Input{{0x62, 0x01, 0x93, 0, 5}}, 7, {}},
      {"aggregation of one unit", Input{Cat({{0x60, 0x01, 0, 5, 0, 3}, vps})}, 0, Cat({kStart, vps})},
      {"aggregation cut after its DOND", Input{Cat({{0x60, 0x01, 0, 5, 0, 3}, vps, {1}})}, 7, Cat({kStart, vps})},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_EQ(H265(c.in, out, true), c.code) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
}

}  // namespace
