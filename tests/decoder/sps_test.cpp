/*
 * Tests the bit readers and then ParseSPS, which sits on the same kind of fields. The Sps struct
 * writes a parameter set with BitWriter, escapes it and hands it to the parser, so each case
 * changes only the fields it is about. Unusable sets are expected to give a size of {0, 0}, not an
 * exception. The last test parses what libx264 itself writes.
 */
#include "decoder/sps.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "decoder/bit_writer.h"
#include "decoder/media_fixture.h"

namespace {

using decoder_test::BitWriter;
using decoder_test::Bytes;

// All reads share `pos`. The bits are 10100101 00001111: the first three give 5, the next nine
// cross the byte boundary and give 0x50, and the last four give 0xf. One more bit must throw.
TEST(ReadBits, ReadsMostSignificantFirstAndStopsAtTheEnd) {
  const uint8_t data[] = {0xa5, 0x0f};
  unsigned pos = 0;
  EXPECT_EQ(decoder::ReadBits(data, 2, 3, pos), 5u);
  EXPECT_EQ(decoder::ReadBits(data, 2, 9, pos), 0x50u);
  EXPECT_EQ(pos, 12u);
  EXPECT_EQ(decoder::ReadBits(data, 2, 4, pos), 0xfu);
  try {
    decoder::ReadBits(data, 2, 1, pos);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Bit out of range");
  }
}

TEST(ReadExpGolomb, Values) {
  // The codes run from a single bit for 0 up to 63 bits for 0xfffffffe, which has 31 leading
  // zeros.
  const struct {
    uint64_t value;
  } cases[] = {{0}, {1}, {2}, {6}, {254}, {65535}, {0xfffffffe}};
  for (const auto& c : cases) {
    BitWriter w;
    w.Ue(c.value);
    w.Bits(1, 1);
    const Bytes bytes = w.Finish();
    unsigned pos = 0;
    EXPECT_EQ(decoder::ReadExpGolomb(bytes.data(), static_cast<unsigned>(bytes.size()), pos), c.value);
  }
  // With no 1 bit to end the run of zeros, the reader has to hit the end of the data and throw.
  const uint8_t zeros[] = {0, 0};
  unsigned pos = 0;
  EXPECT_THROW(decoder::ReadExpGolomb(zeros, 2, pos), std::out_of_range);
}

// An SPS written field by field; every field defaults to a 176 x 144 baseline stream.
struct Sps {
  unsigned profile = 66;
  unsigned constraints = 0xe0;
  unsigned level = 30;
  uint64_t id = 0;
  uint64_t chroma = 1;
  bool separate = false;
  bool scaling = false;
  uint64_t poc = 0;
  uint64_t cycle = 0;
  uint64_t width_mbs = 10;  // minus 1
  // Also minus 1: 8 means 9 units of 16 rows, 144 in all. With frames_only false a unit covers 32
  // rows.
  uint64_t height_units = 8;
  bool frames_only = true;
  bool crop = false;
  uint64_t left = 0, right = 0, top = 0, bottom = 0;

  // Writes the fields in bitstream order. They have no delimiters, so a field added, dropped or
  // moved here shifts everything after it.
  Bytes Build() const {
    BitWriter w;
    w.Bits(0x67, 8);
    w.Bits(profile, 8);
    w.Bits(constraints, 8);
    w.Bits(level, 8);
    w.Ue(id);
    // Only these two profiles write the chroma and scaling fields; with any other, setting
    // `chroma` or `scaling` has no effect.
    if (profile == 100 || profile == 244) {
      w.Ue(chroma);
      if (chroma == 3) w.Bits(separate, 1);
      w.Ue(0);
      w.Ue(0);
      w.Bits(0, 1);
      w.Bits(scaling, 1);
      if (scaling) {
        const int lists = chroma == 3 ? 12 : 8;
        for (int i = 0; i < lists; ++i) {
          // Leaves out lists 1, 4, 7 and 10, so the parser meets both present and absent lists.
          const bool present = i % 3 != 1;
          w.Bits(present, 1);
          if (!present) continue;
          const int entries = i < 6 ? 16 : 64;
          if (i == 0) {
            w.Se(-8);  // nextScale 0 at once: the list ends after one delta
            continue;
          }
          // From a start of 8 the scale goes 6, 9, 7, 10 and so on, never reaching 0, so every
          // delta of the list has to be read.
          for (int j = 0; j < entries; ++j) w.Se(j % 2 ? 3 : -2);
        }
      }
    }
    w.Ue(0);  // log2_max_frame_num_minus4
    w.Ue(poc);
    if (poc == 0) w.Ue(2);
    // Type 1 carries a count and that many signed offsets: a cycle of 3 writes -2, -1, 0. Type 2
    // writes nothing more.
    if (poc == 1) {
      w.Bits(0, 1);
      w.Se(-3);
      w.Se(5);
      w.Ue(cycle);
      for (uint64_t i = 0; i < cycle; ++i) w.Se(static_cast<int64_t>(i) - 2);
    }
    w.Ue(1);
    w.Bits(0, 1);
    w.Ue(width_mbs);
    w.Ue(height_units);
    w.Bits(frames_only, 1);
    if (!frames_only) w.Bits(1, 1);
    w.Bits(1, 1);
    w.Bits(crop, 1);
    if (crop) {
      w.Ue(left);
      w.Ue(right);
      w.Ue(top);
      w.Ue(bottom);
    }
    w.Bits(0, 1);  // vui_parameters_present_flag
    w.Bits(1, 1);  // rbsp_stop_one_bit
    // Escaping works on finished bytes, since the patterns it breaks up can span several fields.
    return decoder_test::EscapeNal(w.Finish());
  }
};

std::pair<int, int> Parse(const Bytes& nal) { return decoder::ParseSPS(nal.data(), static_cast<unsigned>(nal.size())); }

TEST(ParseSPS, Sizes) {
  const auto with = [](auto change) {
    Sps s;
    change(s);
    return s.Build();
  };
  // Crop counts in units of two samples for 4:2:0, so cropping every side gives 176 - 3 x 2 = 170
  // by 144 - 4 x 2 = 136. With field coding, vertical units are four rows: 34 x 32 - 2 x 4 = 1080.
  const struct {
    const char* name;
    Bytes nal;
    std::pair<int, int> size;
  } cases[] = {
      {"baseline", Sps{}.Build(), {176, 144}},
      {"1080p, bottom crop 4", with([](Sps& s) { s.width_mbs = 119; s.height_units = 67; s.crop = true; s.bottom = 4; }), {1920, 1080}},
      {"crop on every side", with([](Sps& s) { s.crop = true; s.left = 1; s.right = 2; s.top = 3; s.bottom = 1; }), {170, 136}},
      {"high with scaling lists", with([](Sps& s) { s.profile = 100; s.scaling = true; }), {176, 144}},
      {"4:4:4 with twelve scaling lists, crop in luma samples",
       with([](Sps& s) { s.profile = 244; s.chroma = 3; s.scaling = true; s.crop = true; s.right = 3; }), {173, 144}},
      {"monochrome crop in luma samples", with([](Sps& s) { s.profile = 100; s.chroma = 0; s.crop = true; s.right = 3; s.bottom = 1; }), {173, 143}},
      {"POC type 1 with a cycle", with([](Sps& s) { s.poc = 1; s.cycle = 3; }), {176, 144}},
      {"POC type 2", with([](Sps& s) { s.poc = 2; }), {176, 144}},
      {"fields, crop in pairs of field rows", with([](Sps& s) { s.width_mbs = 119; s.height_units = 33; s.frames_only = false; s.crop = true; s.bottom = 2; }), {1920, 1080}},
      {"emulation prevention in the header", with([](Sps& s) { s.constraints = 0; s.level = 0; s.id = 63; }), {176, 144}},
      // Faults.
      {"one byte", {0x67}, {0, 0}},
      {"a PPS", {0x68, 0xce, 0x3c, 0x80}, {0, 0}},
      {"cut short", [] { auto b = Sps{}.Build(); b.resize(b.size() - 3); return b; }(), {0, 0}},
      {"chroma format 4", with([](Sps& s) { s.profile = 100; s.chroma = 4; }), {0, 0}},
      {"POC cycle of 256", with([](Sps& s) { s.poc = 1; s.cycle = 256; }), {0, 0}},
      {"width of 2^32 macroblocks", with([](Sps& s) { s.width_mbs = 0xffffffffull; }), {0, 0}},
      {"height beyond 65535", with([](Sps& s) { s.height_units = 4096; }), {0, 0}},
      {"crop of the whole picture", with([](Sps& s) { s.crop = true; s.left = 44; s.right = 44; }), {0, 0}},
      {"crop beyond the picture", with([](Sps& s) { s.crop = true; s.top = 0xfffffffeull; }), {0, 0}},
  };
  // Among the faults, a height of 4097 x 16 = 65552 just passes the limit, and crops of 44 + 44
  // units remove exactly 176 columns. The huge width and top crop would wrap in 32-bit arithmetic.
  for (const auto& c : cases) EXPECT_EQ(Parse(c.nal), c.size) << c.name;
  // The escaped row does carry an emulation-prevention byte: 67 42 00 00 03 02 ...
  Sps escaped;
  escaped.constraints = escaped.level = 0;
  // Ue(63) is six zeros, a one and six zeros, so the byte after the two zero bytes is 02 and needs
  // an 03 before it.
  escaped.id = 63;
  const Bytes nal = escaped.Build();
  EXPECT_EQ(Bytes(nal.begin(), nal.begin() + 6), (Bytes{0x67, 0x42, 0, 0, 3, 2}));
}

TEST(ParseSPS, ReadsTheEncodersOwnParameterSets) {
  // 70 x 46 is not a multiple of 16, so the encoder codes 80 x 48 and crops 5 and 1 units; the
  // other sizes need no crop.
  for (const auto& [w, h] : {std::pair{176, 144}, std::pair{70, 46}, std::pair{64, 48}}) {
    const auto clip = decoder_test::Encode({.encoder = "libx264", .width = w, .height = h, .frames = 1, .detail = false});
    ASSERT_FALSE(clip.packets.empty());
    // Without this flag the test would pass when the packet held no SPS.
    bool found = false;
    for (const auto nal : decoder_test::SplitNals(clip.packets[0])) {
      if ((nal[0] & 0x1f) != 7) continue;
      found = true;
      EXPECT_EQ(decoder::ParseSPS(nal.data(), static_cast<unsigned>(nal.size())), std::pair(w, h));
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
