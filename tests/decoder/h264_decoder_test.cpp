/*
 * Builds a small SPS bit by bit, packs it with a PPS into SDP format parameters as base64, and
 * checks what the H.264 decoder reads back. The helpers supply both sides of the comparison: B64
 * makes the input text and AnnexB the extradata expected from it. ParseParameters is tested as a
 * static call over many strings, then Init on a decoder object with one of them.
 */
#include "decoder/h264_decoder.h"

#include <gtest/gtest.h>

#include "decoder/bit_writer.h"
#include "utility/base64.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A baseline SPS of 1280 x 720 (80 x 45 macroblocks).
Bytes Sps720() {
  decoder_test::BitWriter w;
  w.Bits(0x67, 8);
  w.Bits(66, 8);
  w.Bits(0xe0, 8);
  w.Bits(31, 8);
  w.Ue(0);  // seq_parameter_set_id
  w.Ue(0);  // log2_max_frame_num_minus4
  // Type 2 carries no further order-count fields, so the reference frame count follows directly.
  w.Ue(2);  // pic_order_cnt_type
  w.Ue(1);  // max_num_ref_frames
  w.Bits(0, 1);
  // Sizes are coded in macroblocks less one: (79 + 1) x 16 = 1280 here, (44 + 1) x 16 = 720 on the
  // next line.
  w.Ue(79);
  w.Ue(44);
  w.Bits(1, 1);
  w.Bits(1, 1);
  w.Bits(0, 1);
  w.Bits(0, 1);
  w.Bits(1, 1);
  return decoder_test::EscapeNal(w.Finish());
}

std::string B64(const Bytes& b) { return utility::Base64Encode(b.data(), static_cast<uint32_t>(b.size())); }

Bytes AnnexB(std::initializer_list<Bytes> nals) {
  Bytes out;
  for (const auto& n : nals) {
    // Each NAL unit gets its own four-byte start code, including the first.
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

TEST(H264ParseParameters, Cases) {
  const Bytes sps = Sps720();
  const Bytes pps = {0x68, 0xce, 0x3c, 0x80};
  // The fifth byte holds just the four Ue values 0, 0, 2 and 1 (1 + 1 + 3 + 3 bits), so the data
  // ends before the width.
  const Bytes cut(sps.begin(), sps.begin() + 5);  // an SPS that cannot be read to its end
  const struct {
    const char* name;
    std::string fmtp;
    int profile, level;
    Bytes extradata;
    int width, height;
  } cases[] = {
      {"SPS and PPS", "packetization-mode=1;profile-level-id=42e01f;sprop-parameter-sets=" + B64(sps) + "," + B64(pps),
       0x42, 0x1f, AnnexB({sps, pps}), 1280, 720},
      {"five hex digits", "profile-level-id=42e01", 0, 0, {}, 0, 0},
      {"not hexadecimal", "profile-level-id=42e0g1", 0, 0, {}, 0, 0},
      {"upper case hex", "profile-level-id=64001F", 0x64, 0x1f, {}, 0, 0},
      {"first value counts", "profile-level-id=4d0028;profile-level-id=42e01f", 0x4d, 0x28, {}, 0, 0},
      {"bad base64 part skipped", "sprop-parameter-sets=" + B64(sps) + ",@@@@," + B64(pps), 0, 0, AnnexB({sps, pps}), 1280, 720},
      {"unreadable SPS kept, size left", "sprop-parameter-sets=" + B64(cut) + "," + B64(pps), 0, 0, AnnexB({cut, pps}), 0, 0},
      {"RFC 6184's blanks after the semicolons",
       "profile-level-id=42e01f; packetization-mode=1; sprop-parameter-sets=" + B64(sps) + "," + B64(pps), 0x42, 0x1f,
       AnnexB({sps, pps}), 1280, 720},
      {"names in any case", "Packetization-Mode=1;PROFILE-LEVEL-ID=42e01f;Sprop-Parameter-Sets=" + B64(sps) + "," + B64(pps),
       0x42, 0x1f, AnnexB({sps, pps}), 1280, 720},
      {"nothing", "", 0, 0, {}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = decoder::H264Decoder::ParseParameters(decoder::Parameters(c.fmtp));
    // Malformed input is no error: the result stays 0 and only the fields that could not be read
    // remain 0 or empty.
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_EQ(r.profile, c.profile) << c.name;
    EXPECT_EQ(r.level, c.level) << c.name;
    EXPECT_EQ(r.extradata, c.extradata) << c.name;
    EXPECT_EQ(r.width, c.width) << c.name;
    EXPECT_EQ(r.height, c.height) << c.name;
  }
}

TEST(H264Decoder, InitTakesTheParameterSetsAsExtraData) {
  const Bytes sps = Sps720();
  const Bytes pps = {0x68, 0xce, 0x3c, 0x80};
  decoder::H264Decoder d(nullptr, nullptr, nullptr);
  ASSERT_EQ(d.Init(decoder::Parameters("sprop-parameter-sets=" + B64(sps) + "," + B64(pps))), 0);
  EXPECT_EQ(d.GetExtraData(), AnnexB({sps, pps}));
}

}  // namespace
