/*
 * Runs the H.264, H.265 and MJPEG decoders on clips encoded by the fixture and checks the
 * pictures, most strictly against FFmpeg's own decode of the same packets. Further tests pin down
 * the return codes, the layout and reuse of the frame buffer, parameter sets that arrive only as
 * text, and what happens when CUDA cannot be used. A decoder has to be initialised before it takes
 * packets, and it gets them in stream order, because inter-coded pictures build on earlier ones.
 * Tests pass one FRAME to successive calls, so its state carries over from packet to packet.
 */
#include "decoder/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include "decoder/h264_decoder.h"
#include "decoder/h265_decoder.h"
#include "decoder/media_fixture.h"
#include "decoder/mjpeg_decoder.h"
#include "utility/base64.h"

namespace {

using decoder::FRAME;
using decoder_test::Bytes;

// Reads the codec context that a decoder keeps to itself.
template <typename Base>
struct Probe : Base {
  using Base::Base;
  // The member comes from a base that depends on the template parameter, so plain lookup would not
  // find it without `this->`.
  const AVCodecContext* context() const { return this->context_; }
};

// Compares the visible pixels only. It returns void because the ASSERT macros need that; a failed
// one ends this helper but not the test that called it.
void ExpectSamePlanes(const FRAME& f, const decoder_test::Picture& p) {
  ASSERT_EQ(f.type, FRAME::kSoftware);
  const uint8_t* planes[3] = {f.y, f.u, f.v};
  const int widths[3] = {f.ywidth, f.uwidth, f.vwidth};
  const int heights[3] = {f.yheight, f.uheight, f.vheight};
  const int strides[3] = {f.ystride, f.ustride, f.vstride};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(widths[i], p.plane_width[i]) << "plane " << i;
    ASSERT_EQ(heights[i], p.plane_height[i]) << "plane " << i;
    // Row by row, since the frame's rows lie a stride apart while the reference planes are packed.
    // With width 32 and stride 64, row 2 is at byte 128 of the frame and byte 64 of the reference.
    for (int row = 0; row < heights[i]; ++row) {
      ASSERT_EQ(std::memcmp(planes[i] + static_cast<ptrdiff_t>(row) * strides[i],
                            p.planes[i].data() + static_cast<size_t>(row) * widths[i], static_cast<size_t>(widths[i])),
                0)
          << "plane " << i << " row " << row;
    }
  }
}

// Gives an initialised decoder, or null when Init fails, so callers test the pointer instead of a
// code. Any name other than the two H.26x encoders selects MJPEG, whose Init is called without
// format parameters.
std::unique_ptr<decoder::Decoder> Make(const std::string& encoder, CUcontext cuda = nullptr) {
  if (encoder == "libx264") {
    auto d = std::make_unique<decoder::H264Decoder>(nullptr, nullptr, cuda);
    // With empty parameters, the parameter sets have to come inside the packets.
    return d->Init(decoder::Parameters()) == 0 ? std::move(d) : nullptr;
  }
  if (encoder == "libx265") {
    auto d = std::make_unique<decoder::H265Decoder>(nullptr, nullptr, cuda);
    return d->Init(decoder::Parameters()) == 0 ? std::move(d) : nullptr;
  }
  auto d = std::make_unique<decoder::MJpegDecoder>(nullptr, nullptr, cuda);
  return d->Init() == 0 ? std::move(d) : nullptr;
}

// The fixture encodes by encoder name, but the reference decode wants the name of the matching
// FFmpeg decoder.
const char* ReferenceName(const std::string& encoder) {
  return encoder == "libx264" ? "h264" : encoder == "libx265" ? "hevc" : "mjpeg";
}

struct Stream {
  const char* name;
  const char* encoder;
  std::vector<std::pair<int, int>> sizes;  // one clip each, back to back
  bool yuv422 = false;                     // mjpeg
  // Null names no format and leaves the choice to the fixture.
  const char* pixel_format = nullptr;      // libx264, libx265
};

void PrintTo(const Stream& s, std::ostream* os) { *os << s.name; }

class DecodeStream : public ::testing::TestWithParam<Stream> {};

TEST_P(DecodeStream, PlanesEqualFFmpegsOwnDecode) {
  const auto& s = GetParam();
  // The clips are joined into one stream for one decoder, so a change of size has to be handled
  // between two packets, without a new Init.
  std::vector<Bytes> packets;
  for (const auto& [w, h] : s.sizes) {
    // `s.encoder` is a C string; comparing it with a std::string compares the text, where two
    // plain pointers would compare addresses.
    const auto clip = decoder_test::Encode({.encoder = s.encoder, .width = w, .height = h, .frames = 3,
                                            .quality = s.encoder == std::string("mjpeg") ? 4 : 23, .yuv422 = s.yuv422,
                                            .pixel_format = s.pixel_format});
    packets.insert(packets.end(), clip.packets.begin(), clip.packets.end());
  }
  const auto reference = decoder_test::ReferenceDecode(ReferenceName(s.encoder), packets);
  auto d = Make(s.encoder);
  ASSERT_NE(d, nullptr);
  FRAME frame;
  // Index of the next reference picture. It moves on only when a picture comes out, so a packet
  // without one does not shift the comparison.
  size_t next = 0;
  for (const auto& packet : packets) {
    const int result = d->Decode(packet.data(), static_cast<int>(packet.size()), frame);
    ASSERT_TRUE(result == 0 || result == 2) << result;
    if (result != 0) continue;
    // Keeps a surplus picture from indexing past the end of the reference.
    ASSERT_LT(next, reference.size());
    ExpectSamePlanes(frame, reference[next++]);
    EXPECT_NE(frame.buffer, nullptr);
    // The planes sit in the buffer with 64 bytes between them.
    EXPECT_EQ(frame.u, frame.y + static_cast<ptrdiff_t>(frame.ystride) * frame.yheight + 64);
    // For example, a chroma stride of 32 and 24 rows put v at 32 * 24 + 64 = 832 bytes after u.
    EXPECT_EQ(frame.v, frame.u + static_cast<ptrdiff_t>(frame.ustride) * frame.uheight + 64);
  }
  EXPECT_EQ(next, reference.size());
  // One picture for every packet: a code 2 tolerated in the loop still fails here, since `next`
  // then stays behind.
  EXPECT_EQ(next, packets.size());
}

// 70x46 is no multiple of the 16-pixel macroblock, so H.264 codes 80x48 and the decoder has to
// apply the cropping. Odd sizes make chroma round up: in 4:2:0, 65x47 luma goes with 33x24 chroma.
INSTANTIATE_TEST_SUITE_P(
    Clips, DecodeStream,
    ::testing::Values(Stream{"h264", "libx264", {{176, 144}}}, Stream{"h264_cropped", "libx264", {{70, 46}}},
                      Stream{"h264_size_change", "libx264", {{64, 48}, {96, 80}}},
                      Stream{"h265", "libx265", {{64, 48}}}, Stream{"h265_size_change", "libx265", {{64, 48}, {72, 40}}},
                      Stream{"h264_422", "libx264", {{64, 48}}, false, "yuv422p"},
                      Stream{"mjpeg_odd", "mjpeg", {{65, 47}}}, Stream{"mjpeg_422", "mjpeg", {{64, 48}}, true},
                      Stream{"mjpeg_size_change", "mjpeg", {{64, 48}, {33, 17}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pictures that cannot be converted give a code of their own on every packet, not the code of
// a filling pipeline; the frame stays empty, so the conversion gives an empty image. A stream
// that changes to a format that can be converted shows from then on.
TEST(Decoder, UnsupportedPictureFormatsHaveTheirOwnCode) {
  const struct {
    const char* encoder;
    const char* pixel_format;
  } cases[] = {{"libx264", "yuv420p10le"}, {"libx264", "yuv422p10le"}, {"libx264", "yuv444p"},
               {"libx265", "yuv420p10le"}, {"libx265", "yuv444p"}};
  // The loop compares by name and would not notice a changed number, so the value is checked by
  // itself.
  EXPECT_EQ(decoder::Decoder::kUnsupportedPictureFormat, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoder << " " << c.pixel_format);
    const auto unsupported = decoder_test::Encode(
        {.encoder = c.encoder, .width = 64, .height = 48, .frames = 3, .pixel_format = c.pixel_format});
    // Same encoder and size as the clip above, so that the pixel format is what changes between
    // them.
    const auto supported = decoder_test::Encode({.encoder = c.encoder, .width = 64, .height = 48, .frames = 2});
    auto d = Make(c.encoder);
    ASSERT_NE(d, nullptr);
    FRAME frame;
    for (const auto& p : unsupported.packets) {
      EXPECT_EQ(d->Decode(p.data(), static_cast<int>(p.size()), frame), decoder::Decoder::kUnsupportedPictureFormat);
      EXPECT_EQ(frame.type, FRAME::kNone);
      EXPECT_TRUE(frame.ToMat().empty());
    }
    for (const auto& p : supported.packets) {
      EXPECT_EQ(d->Decode(p.data(), static_cast<int>(p.size()), frame), decoder::Decoder::kPicture);
      EXPECT_EQ(frame.ToMat().size(), cv::Size(64, 48));
    }
  }
}

TEST(Decoder, ReusesTheFrameBufferWhileTheGeometryStays) {
  const auto clip = decoder_test::Encode({.encoder = "mjpeg", .width = 64, .height = 48, .frames = 3});
  auto d = Make("mjpeg");
  FRAME frame;
  // Allocates the buffer whose address must then stay. The loop decodes this packet a second time,
  // which is fine for MJPEG, where each picture stands alone.
  ASSERT_EQ(d->Decode(clip.packets[0].data(), static_cast<int>(clip.packets[0].size()), frame), 0);
  const uint8_t* buffer = frame.buffer;
  for (const auto& p : clip.packets) {
    ASSERT_EQ(d->Decode(p.data(), static_cast<int>(p.size()), frame), 0);
    EXPECT_EQ(frame.buffer, buffer);
  }
  // MJPEG has nothing but intra pictures, and JPEG uses the full value range.
  EXPECT_TRUE(frame.keyframe);
  EXPECT_EQ(frame.colourrange, AVCOL_RANGE_JPEG);
}

TEST(Decoder, RefusesEmptyPacketsAndDecodesOnAfterwards) {
  const auto clip = decoder_test::Encode({.encoder = "libx264", .width = 64, .height = 48, .frames = 2});
  FRAME frame;
  // Init is left out on purpose: a good packet must then be refused with 1, the same code as for
  // an empty one.
  decoder::H264Decoder uninitialised(nullptr, nullptr, nullptr);
  EXPECT_EQ(uninitialised.Decode(clip.packets[0].data(), static_cast<int>(clip.packets[0].size()), frame), 1);
  auto d = Make("libx264");
  // Three forms of empty: no pointer, a valid pointer with length 0, and a negative length.
  EXPECT_EQ(d->Decode(nullptr, 0, frame), 1);
  EXPECT_EQ(d->Decode(clip.packets[0].data(), 0, frame), 1);
  EXPECT_EQ(d->Decode(clip.packets[0].data(), -5, frame), 1);
  // The refusals must leave no trace: the stream then decodes from its very first packet.
  for (const auto& p : clip.packets) EXPECT_EQ(d->Decode(p.data(), static_cast<int>(p.size()), frame), 0);
}

TEST(Decoder, GarbageGivesNoPicture) {
  // Start codes with H.264 slice headers behind them but no parameter sets, so no codec can make a
  // picture of it.
  const Bytes garbage = {0, 0, 0, 1, 0x65, 0xff, 0x13, 0x77, 0, 0, 1, 0x41, 0x80};
  for (const char* encoder : {"libx264", "libx265", "mjpeg"}) {
    auto d = Make(encoder);
    FRAME frame;
    const int result = d->Decode(garbage.data(), static_cast<int>(garbage.size()), frame);
    // Refusing the packet and taking it without a picture are both accepted; what matters is that
    // the frame stays empty.
    EXPECT_TRUE(result == 1 || result == 2) << encoder << " " << result;
    EXPECT_EQ(frame.type, FRAME::kNone);
  }
}

TEST(Decoder, TypesAndExtraData) {
  decoder::H264Decoder h264(nullptr, nullptr, nullptr);
  decoder::H265Decoder h265(nullptr, nullptr, nullptr);
  decoder::MJpegDecoder mjpeg(nullptr, nullptr, nullptr);
  // Compared as plain numbers, so that reordering or renumbering the types fails here.
  EXPECT_EQ(h264.GetType(), 0);
  EXPECT_EQ(h265.GetType(), 1);
  EXPECT_EQ(mjpeg.GetType(), 2);
  EXPECT_TRUE(h264.GetExtraData().empty());  // before Init
  ASSERT_EQ(mjpeg.Init(), 0);
  EXPECT_TRUE(mjpeg.GetExtraData().empty());
  // Parameters that hold no sets are no error: Init succeeds and there is simply no extra data.
  ASSERT_EQ(h265.Init(decoder::Parameters("profile-id=1")), 0);
  EXPECT_TRUE(h265.GetExtraData().empty());
}

std::string Base64(const Bytes& b) { return utility::Base64Encode(b.data(), static_cast<uint32_t>(b.size())); }

// Puts a four-byte start code before each unit, the form in which the decoders are expected to
// return their extra data.
Bytes AnnexB(const std::vector<Bytes>& nals) {
  Bytes out;
  for (const auto& n : nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

// The parameter sets arrive out of band only: the decoder gets them from the fmtp, whatever
// case its names are written in (media-type parameter names are case-insensitive), with
// FFmpeg's SDP blanks after the semicolons or without, and for H.265 with more than one set in
// a list (RFC 7798). Every frame decodes.
TEST(Decoder, ParameterSetsFromTheFormatParameters) {
  const struct {
    const char* name;
    bool h265;
    // H.264: packetization-mode, profile-level-id, sprop-parameter-sets; H.265: the VPS, SPS
    // and PPS lists.
    const char* keys[3];
    const char* separator;
    // H.265: the SPS list starts with the SPS of a stream of another size, which the stream's
    // own (same id, later in the list) replaces.
    bool spslist = false;
  } cases[] = {
      {"h264", false, {"packetization-mode", "profile-level-id", "sprop-parameter-sets"}, ";"},
      {"h264 blanks", false, {"packetization-mode", "profile-level-id", "sprop-parameter-sets"}, "; "},
      {"h264 capitalised", false, {"Packetization-Mode", "Profile-Level-Id", "Sprop-Parameter-Sets"}, ";"},
      {"h264 upper case", false, {"PACKETIZATION-MODE", "PROFILE-LEVEL-ID", "SPROP-PARAMETER-SETS"}, "; "},
      {"h265", true, {"sprop-vps", "sprop-sps", "sprop-pps"}, ";"},
      {"h265 blanks", true, {"sprop-vps", "sprop-sps", "sprop-pps"}, "; "},
      {"h265 capitalised", true, {"Sprop-VPS", "Sprop-SPS", "Sprop-PPS"}, ";"},
      {"h265 SPS list of two sets", true, {"sprop-vps", "sprop-sps", "sprop-pps"}, ";", true},
      {"h265 capitalised, SPS list", true, {"SPROP-VPS", "Sprop-Sps", "sprop-PPS"}, "; ", true},
  };
  const auto clip264 = decoder_test::Encode({.encoder = "libx264", .width = 64, .height = 48, .frames = 5});
  const auto clip265 = decoder_test::Encode({.encoder = "libx265", .width = 64, .height = 48, .frames = 5});
  // Encoded at 96x80, so that a decoder which kept the foreign SPS would give itself away by the
  // frame size.
  const auto other265 = decoder_test::TakeParameterSets(
      true, decoder_test::Encode({.encoder = "libx265", .width = 96, .height = 80, .frames = 1}).packets);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Splits the sets from the packets. The decoder gets only the stripped packets, so a picture
    // proves that the sets were read from the text.
    const auto stream = decoder_test::TakeParameterSets(c.h265, (c.h265 ? clip265 : clip264).packets);
    std::vector<Bytes> sets = stream.sets;  // as the encoder wrote them: VPS, SPS, PPS
    std::string values[3];
    if (c.h265) {
      ASSERT_EQ(sets.size(), 3u);
      values[0] = Base64(sets[0]);
      values[1] = Base64(sets[1]);
      values[2] = Base64(sets[2]);
      if (c.spslist) {
        ASSERT_EQ(other265.sets.size(), 3u);
        // The foreign SPS goes first because the later set of the same id wins; the other way
        // round the stream's own would be replaced.
        values[1] = Base64(other265.sets[1]) + "," + values[1];
        // Mirrors the order in the text, VPS, foreign SPS, own SPS, PPS, for the comparison with
        // the extra data.
        sets.insert(sets.begin() + 1, other265.sets[1]);
      }
    } else {
      ASSERT_EQ(sets.size(), 2u);
      char profile[7];
      // The three bytes after the SPS header are profile, constraint flags and level; 0x42, 0xe0,
      // 0x1f become "42E01F", six digits that fill the array together with the terminator.
      std::snprintf(profile, sizeof(profile), "%02X%02X%02X", sets[0][1], sets[0][2], sets[0][3]);
      values[0] = "1";
      values[1] = profile;
      values[2] = Base64(sets[0]) + "," + Base64(sets[1]);
    }
    std::string text;
    // The separator goes between entries and not after the last, giving for instance
    // "packetization-mode=1; profile-level-id=42E01F; sprop-parameter-sets=" and then the sets.
    for (int i = 0; i < 3; ++i) text += (i == 0 ? "" : c.separator) + std::string(c.keys[i]) + "=" + values[i];
    const decoder::Parameters fmtp(text);
    std::unique_ptr<decoder::Decoder> d;
    if (c.h265) {
      auto p = std::make_unique<decoder::H265Decoder>(nullptr, nullptr, nullptr);
      // Init runs on the concrete type; ownership then passes to the base pointer that the part
      // shared by both codecs uses.
      ASSERT_EQ(p->Init(fmtp), 0);
      d = std::move(p);
    } else {
      // No key in the text states the picture size, so 64x48 can only have been read out of the
      // SPS.
      const auto parsed = decoder::H264Decoder::ParseParameters(fmtp);
      EXPECT_EQ(parsed.profile, sets[0][1]);
      EXPECT_EQ(parsed.level, sets[0][3]);
      EXPECT_EQ(parsed.width, 64);
      EXPECT_EQ(parsed.height, 48);
      auto p = std::make_unique<decoder::H264Decoder>(nullptr, nullptr, nullptr);
      ASSERT_EQ(p->Init(fmtp), 0);
      d = std::move(p);
    }
    // The extra data keeps every set in list order, including the SPS that a later one replaces.
    EXPECT_EQ(d->GetExtraData(), AnnexB(sets)) << text;
    FRAME frame;
    size_t decoded = 0;
    for (const auto& p : stream.packets) {
      // Skips instead of stopping, so the final count tells how many packets failed to give a
      // picture.
      if (d->Decode(p.data(), static_cast<int>(p.size()), frame) != decoder::Decoder::kPicture) continue;
      ++decoded;
      EXPECT_EQ(cv::Size(frame.ywidth, frame.yheight), cv::Size(64, 48));
    }
    EXPECT_EQ(decoded, stream.packets.size()) << text;
  }
}

TEST(Decoder, WithoutCudaContextTheHardwareIsLeftAlone) {
  Probe<decoder::H264Decoder> d(nullptr, nullptr, nullptr);
  ASSERT_EQ(d.Init(decoder::Parameters()), 0);
  EXPECT_EQ(d.context()->hw_device_ctx, nullptr);
  // Still FFmpeg's own callback, so the choice of pixel format is not redirected to a hardware
  // one.
  EXPECT_EQ(d.context()->get_format, avcodec_default_get_format);
  EXPECT_EQ(d.InitHardware(), 2);  // refused without a context, before any FFmpeg call
  EXPECT_EQ(d.context()->hw_device_ctx, nullptr);
}

// A context that cannot be initialised (no usable CUDA driver here): Init still succeeds and
// the stream decodes in software.
TEST(Decoder, UnusableCudaContextFallsBackToSoftware) {
  decoder_test::QuietFFmpeg();
  AVBufferRef* real = nullptr;
  if (av_hwdevice_ctx_create(&real, AV_HWDEVICE_TYPE_CUDA, nullptr, nullptr, 0) >= 0) {
    // The skip below returns at once, so the reference from the trial has to be released first.
    av_buffer_unref(&real);
    GTEST_SKIP() << "a CUDA device is usable here; a made-up context would reach the driver";
  }
  // Being non-null is what sets this apart from the test before: it is not turned away for a
  // missing context, and the failure comes later, when the device is set up.
  const auto bogus = reinterpret_cast<CUcontext>(static_cast<uintptr_t>(0x1000));
  const auto clip = decoder_test::Encode({.encoder = "libx264", .width = 64, .height = 48, .frames = 2});
  Probe<decoder::H264Decoder> d(nullptr, nullptr, bogus);
  ASSERT_EQ(d.Init(decoder::Parameters()), 0);
  // The failed attempt must leave no device behind in the codec context, as the stream is to
  // decode in software.
  EXPECT_EQ(d.context()->hw_device_ctx, nullptr);
  EXPECT_EQ(d.InitHardware(), 2);
  FRAME frame;
  for (const auto& p : clip.packets) ASSERT_EQ(d.Decode(p.data(), static_cast<int>(p.size()), frame), 0);
  EXPECT_EQ(frame.type, FRAME::kSoftware);
}

TEST(Decoder, HardwarePixelFormats) {
  EXPECT_EQ(decoder::GetHardwarePixelFormat(AV_HWDEVICE_TYPE_CUDA), AV_PIX_FMT_CUDA);
  EXPECT_EQ(decoder::GetHardwarePixelFormat(AV_HWDEVICE_TYPE_QSV), AV_PIX_FMT_QSV);
  EXPECT_EQ(decoder::GetHardwarePixelFormat(AV_HWDEVICE_TYPE_VAAPI), AV_PIX_FMT_NONE);
  AVCodecContext context{};
  // The wanted format travels in `opaque` as an integer cast to a pointer. Nothing else in the
  // context is set, so the callback can be tried without a device or an open codec.
  context.opaque = reinterpret_cast<void*>(static_cast<intptr_t>(AV_PIX_FMT_CUDA));
  // Such lists end with AV_PIX_FMT_NONE. The wanted format comes second, so taking the first entry
  // would fail.
  const AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_CUDA, AV_PIX_FMT_NONE};
  EXPECT_EQ(decoder::GetFormat(&context, offered), AV_PIX_FMT_CUDA);
  const AVPixelFormat software[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  // When the wanted format is not offered the answer is AV_PIX_FMT_NONE, even though a software
  // format is in the list.
  EXPECT_EQ(decoder::GetFormat(&context, software), AV_PIX_FMT_NONE);
}

}  // namespace
