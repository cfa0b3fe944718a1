#include "decoder/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "decoder/h264_decoder.h"
#include "decoder/media_fixture.h"
#include "decoder/mjpeg_decoder.h"

namespace {

using decoder::FRAME;

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

uint8_t Clip(double x) { return static_cast<uint8_t>(std::min(std::max(x, 0.0), 255.0)); }

// The per-pixel formula of each coefficient set, as the conversion computes it: L = Y (full
// range) or 1.164 (Y - 16) (limited), U and V centred on 128, R = L + rv V,
// G = L - (gv V + gu U), B = L + bu U. Its lookup tables and paired green must give these
// bits exactly; which set a stream gets is checked against the matrices themselves below.
struct Formula {
  bool full;
  double rv, gv, gu, bu;
};
constexpr Formula kFull601{true, 1.402, 0.714, 0.344, 1.772}, kFull709{true, 1.5748, 0.4681, 0.1873, 1.8556},
    kLimited601{false, 1.596, 0.813, 0.392, 2.017}, kLimited709{false, 1.793, 0.534, 0.213, 2.115};

Bgr Apply(const Formula& f, int y, int u, int v) {
  const double L = f.full ? y : 1.164 * (y - 16), U = u - 128, V = v - 128;
  return {Clip(L + f.bu * U), Clip(L - (f.gv * V + f.gu * U)), Clip(L + f.rv * V)};
}

// A matrix by its luma weights KR and KB (ITU-R BT.601 and BT.709; H.264 Table E-5 for FCC),
// and BGR derived from them alone: full range takes Y, U - 128 and V - 128 as they are,
// limited range stretches Y - 16 by 255 / 219 and the chroma by 255 / 224.
struct Matrix {
  double kr, kb;
};
constexpr Matrix kBt601{0.299, 0.114}, kBt709{0.2126, 0.0722}, kFcc{0.30, 0.11};

Bgr FromMatrix(const Matrix& m, bool full, int y, int u, int v) {
  const double kg = 1 - m.kr - m.kb;
  const double luma = full ? y : (y - 16) * 255.0 / 219.0;
  const double pb = (u - 128) * (full ? 1.0 : 255.0 / 224.0), pr = (v - 128) * (full ? 1.0 : 255.0 / 224.0);
  const double r = luma + 2 * (1 - m.kr) * pr;
  const double b = luma + 2 * (1 - m.kb) * pb;
  const double g = luma - (2 * m.kb * (1 - m.kb) * pb + 2 * m.kr * (1 - m.kr) * pr) / kg;
  return {Clip(b), Clip(g), Clip(r)};
}

Bgr At(const cv::Mat& m, int row, int col) {
  const auto p = m.at<cv::Vec3b>(row, col);
  return {p[0], p[1], p[2]};
}

// Every (Y, U, V): a 256 x 256 chroma plane holds every (U, V) once, and 64 luma planes of
// 512 x 512 give each chroma sample's four luma samples 4 of the 256 values in turn. `each`
// gets every pass's image, the luma value at (row, column) of that pass, and the planes.
template <typename Each>
void ConvertEveryYuv(int range, int space, Each&& each) {
  cv::Mat u(256, 256, CV_8UC1), v(256, 256, CV_8UC1), y(512, 512, CV_8UC1);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      u.at<uint8_t>(r, c) = static_cast<uint8_t>(c);
      v.at<uint8_t>(r, c) = static_cast<uint8_t>(r);
    }
  }
  cv::Mat out;
  for (int pass = 0; pass < 64; ++pass) {
    const auto luma = [pass](int r, int c) { return 4 * pass + 2 * (r % 2) + c % 2; };
    for (int r = 0; r < 512; ++r) {
      for (int c = 0; c < 512; ++c) y.at<uint8_t>(r, c) = static_cast<uint8_t>(luma(r, c));
    }
    const cv::Mat planes[3] = {y, u, v};
    decoder::ConvertToBGR(range, space, planes, out);
    ASSERT_EQ(out.type(), CV_8UC3);
    ASSERT_EQ(out.size(), cv::Size(512, 512));
    each(out, luma, planes);
  }
}

TEST(ConvertToBGR, EqualsTheFormulaForEveryYuvUnderEachCoefficientSet) {
  const struct {
    int range, space;
    Formula formula;
  } sets[] = {{2, 5, kFull601}, {2, 1, kFull709}, {1, 5, kLimited601}, {1, 1, kLimited709}};
  for (const auto& [range, space, formula] : sets) {
    size_t mismatches = 0;
    ConvertEveryYuv(range, space, [&](const cv::Mat& out, const auto& luma, const cv::Mat*) {
      for (int r = 0; r < 512; ++r) {
        const uint8_t* row = out.ptr<uint8_t>(r);
        for (int c = 0; c < 512; ++c) {
          const Bgr want = Apply(formula, luma(r, c), c / 2, r / 2);
          mismatches += !(Bgr{row[3 * c], row[3 * c + 1], row[3 * c + 2]} == want);
        }
      }
    });
    EXPECT_EQ(mismatches, 0u) << "range " << range << " space " << space;
  }
}

// SMPTE 170M (colour space 6) has the BT.601 matrix, and FCC (4) is converted with it: under
// every range both convert as BT.470BG (5) does, for every (Y, U, V).
TEST(ConvertToBGR, Smpte170mAndFccAreBt601) {
  for (const int space : {6, 4}) {
    for (const int range : {0, 1, 2}) {
      size_t differing = 0;
      cv::Mat bt601;
      ConvertEveryYuv(range, space, [&](const cv::Mat& out, const auto&, const cv::Mat* planes) {
        decoder::ConvertToBGR(range, 5, planes, bt601);
        differing += static_cast<size_t>(cv::countNonZero(out.reshape(1) != bt601.reshape(1)));
      });
      EXPECT_EQ(differing, 0u) << "space " << space << " range " << range;
    }
  }
}

// Each (range, space) against the matrix it converts with, computed from that matrix's KR
// and KB, over greys and saturated colours at the ends of both ranges. The range is the
// stream's whatever its matrix; a matrix left open or one the conversion does not have is
// BT.709. Rounded coefficients and truncation allow 1 level; FCC, converted as BT.601,
// is within 2 of its own matrix.
TEST(ConvertToBGR, FollowsTheSignalledRangeAndMatrix) {
  const struct {
    const char* name;
    int range, space;
    Matrix matrix;
    bool full;
    int tolerance;
  } cases[] = {
      {"limited BT.709", 1, 1, kBt709, false, 1},
      {"full BT.709", 2, 1, kBt709, true, 1},
      {"limited BT.470BG", 1, 5, kBt601, false, 1},
      {"full BT.470BG", 2, 5, kBt601, true, 1},
      {"limited SMPTE 170M", 1, 6, kBt601, false, 1},
      {"full SMPTE 170M", 2, 6, kBt601, true, 1},
      {"limited FCC", 1, 4, kFcc, false, 2},
      {"full FCC", 2, 4, kFcc, true, 2},
      {"limited, matrix unspecified", 1, 2, kBt709, false, 1},
      {"full, matrix unspecified", 2, 2, kBt709, true, 1},
      {"limited BT.2020", 1, 9, kBt709, false, 1},
      {"full BT.2020", 2, 9, kBt709, true, 1},
      {"full SMPTE 240M", 2, 7, kBt709, true, 1},
      {"full reserved matrix 3", 2, 3, kBt709, true, 1},
      {"range and matrix unspecified", 0, 2, kBt709, false, 1},
  };
  // One chroma sample per (Y, U, V), shared by two equal luma samples.
  std::vector<std::array<int, 3>> samples;
  for (const int y : {0, 16, 40, 128, 200, 235, 255}) {
    for (const int u : {16, 50, 128, 200, 240}) {
      for (const int v : {16, 50, 128, 200, 240}) samples.push_back({y, u, v});
    }
  }
  const int n = static_cast<int>(samples.size());
  cv::Mat planes[3] = {cv::Mat(1, 2 * n, CV_8UC1), cv::Mat(1, n, CV_8UC1), cv::Mat(1, n, CV_8UC1)};
  for (int i = 0; i < n; ++i) {
    planes[0].at<uint8_t>(0, 2 * i) = planes[0].at<uint8_t>(0, 2 * i + 1) = static_cast<uint8_t>(samples[i][0]);
    planes[1].at<uint8_t>(0, i) = static_cast<uint8_t>(samples[i][1]);
    planes[2].at<uint8_t>(0, i) = static_cast<uint8_t>(samples[i][2]);
  }
  for (const auto& c : cases) {
    cv::Mat out;
    decoder::ConvertToBGR(c.range, c.space, planes, out);
    ASSERT_EQ(out.size(), cv::Size(2 * n, 1)) << c.name;
    int worst = 0, at = 0;
    for (int i = 0; i < n; ++i) {
      const auto [y, u, v] = samples[i];
      const Bgr want = FromMatrix(c.matrix, c.full, y, u, v);
      for (const int column : {2 * i, 2 * i + 1}) {
        const Bgr got = At(out, 0, column);
        const int off = std::max({std::abs(got.b - want.b), std::abs(got.g - want.g), std::abs(got.r - want.r)});
        if (off > worst) worst = off, at = i;
      }
    }
    EXPECT_LE(worst, c.tolerance) << c.name << ": " << worst << " levels off at Y " << samples[at][0] << " U "
                                  << samples[at][1] << " V " << samples[at][2];
  }
}

TEST(ConvertToBGR, Points) {
  const struct {
    const char* name;
    int range, space, y, u, v;
    Bgr bgr;
  } cases[] = {
      {"limited BT.470BG black", 1, 5, 16, 128, 128, {0, 0, 0}},
      {"limited BT.470BG white cuts 254.9", 1, 5, 235, 128, 128, {254, 254, 254}},
      {"full BT.470BG white", 2, 5, 255, 128, 128, {255, 255, 255}},
      {"full BT.470BG black", 2, 5, 0, 128, 128, {0, 0, 0}},
      {"limited BT.709 red limited to 255", 1, 1, 128, 128, 240, {130, 70, 255}},
      {"unspecified takes limited BT.709", 0, 2, 128, 128, 240, {130, 70, 255}},
      {"limited BT.470BG red: G 130.4 - 91.1", 1, 5, 128, 128, 240, {130, 39, 255}},
      {"limited SMPTE 170M is BT.601", 1, 6, 128, 128, 240, {130, 39, 255}},
      {"limited FCC is BT.601", 1, 4, 128, 128, 240, {130, 39, 255}},
      {"full BT.470BG blue: B 60 + 1.772 x 102 = 240.7", 2, 5, 60, 230, 128, {240, 24, 60}},
      {"full SMPTE 170M is BT.601", 2, 6, 60, 230, 128, {240, 24, 60}},
      {"full FCC is BT.601", 2, 4, 60, 230, 128, {240, 24, 60}},
      {"full BT.709 blue: B 60 + 1.8556 x 102 = 249.3", 2, 1, 60, 230, 128, {249, 40, 60}},
      {"full BT.709 red: R 60 + 1.5748 x 102 = 220.6", 2, 1, 60, 128, 230, {60, 12, 220}},
      {"full range, matrix unspecified: Y 16 stays 16", 2, 2, 16, 128, 128, {16, 16, 16}},
      {"full range, matrix unspecified: Y 235 stays 235", 2, 2, 235, 128, 128, {235, 235, 235}},
      {"full range, matrix unspecified: BT.709 blue", 2, 2, 60, 230, 128, {249, 40, 60}},
      {"full BT.2020 takes full BT.709", 2, 9, 16, 128, 128, {16, 16, 16}},
  };
  for (const auto& c : cases) {
    const cv::Mat planes[3] = {cv::Mat(2, 2, CV_8UC1, cv::Scalar(c.y)), cv::Mat(1, 1, CV_8UC1, cv::Scalar(c.u)),
                               cv::Mat(1, 1, CV_8UC1, cv::Scalar(c.v))};
    cv::Mat out;
    decoder::ConvertToBGR(c.range, c.space, planes, out);
    EXPECT_EQ(At(out, 1, 1), c.bgr) << c.name;
  }
}

TEST(ConvertToBGR, ReusesAMatrixThatFits) {
  const cv::Mat planes[3] = {cv::Mat(360, 640, CV_8UC1, cv::Scalar(100)), cv::Mat(180, 320, CV_8UC1, cv::Scalar(128)),
                             cv::Mat(180, 320, CV_8UC1, cv::Scalar(128))};
  cv::Mat out;
  decoder::ConvertToBGR(1, 1, planes, out);
  const uint8_t* data = out.data;
  decoder::ConvertToBGR(1, 1, planes, out);
  EXPECT_EQ(out.data, data);
  cv::Mat wrongtype(360, 640, CV_8UC1);
  decoder::ConvertToBGR(1, 1, planes, wrongtype);
  EXPECT_EQ(wrongtype.type(), CV_8UC3);
  EXPECT_EQ(wrongtype.size(), cv::Size(640, 360));
}

// A software frame of width x height with 4:2:0 planes (rounded up), or 4:2:2 ones, in one
// buffer laid out as the decoder lays it out, strides padded past the widths.
FRAME MakeFrame(int width, int height, int colourrange = 1, int colourspace = 1, bool yuv422 = false) {
  FRAME f(FRAME::kSoftware);
  f.ywidth = width;
  f.yheight = height;
  f.uwidth = f.vwidth = (width + 1) / 2;
  f.uheight = f.vheight = yuv422 ? height : (height + 1) / 2;
  f.ystride = width + 7;
  f.ustride = f.vstride = f.uwidth + 5;
  const size_t ysize = static_cast<size_t>(f.ystride) * f.yheight, csize = static_cast<size_t>(f.ustride) * f.uheight;
  f.buffer = new uint8_t[ysize + 2 * csize + 512];
  f.y = f.buffer;
  f.u = f.y + ysize + 64;
  f.v = f.u + csize + 64;
  for (size_t i = 0; i < ysize; ++i) f.y[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < csize; ++i) {
    f.u[i] = static_cast<uint8_t>(i * 13 + 40);
    f.v[i] = static_cast<uint8_t>(i * 29 + 90);
  }
  f.colourrange = colourrange;
  f.colourspace = colourspace;
  return f;
}

// 4:2:0 takes chroma row r / 2 for luma row r, 4:2:2 chroma row r.
TEST(FrameToMat, AtItsOwnSizeEveryPixelIsTheFormula) {
  for (const bool yuv422 : {false, true}) {
    for (const auto& [w, h] : {std::pair{64, 48}, std::pair{65, 47}, std::pair{1, 1}}) {
      const FRAME f = MakeFrame(w, h, 2, 5, yuv422);
      const cv::Mat out = f.ToMat();
      ASSERT_EQ(out.size(), cv::Size(w, h));
      for (int r = 0; r < h; ++r) {
        const int cr = yuv422 ? r : r / 2;
        for (int c = 0; c < w; ++c) {
          const int y = f.y[r * f.ystride + c], u = f.u[cr * f.ustride + c / 2], v = f.v[cr * f.vstride + c / 2];
          ASSERT_EQ(At(out, r, c), Apply(kFull601, y, u, v))
              << (yuv422 ? "4:2:2 " : "4:2:0 ") << w << "x" << h << " at " << r << "," << c;
        }
      }
    }
  }
}

// A 4:2:2 picture whose colour changes from one row to the next (at an odd row, between two
// rows that 4:2:0 would share): every row keeps its own colour, at its own size and when
// scaled in width only.
TEST(FrameToMat, FourTwoTwoKeepsASharpHorizontalColourEdge) {
  FRAME f = MakeFrame(64, 48, 1, 1, true);
  const int edge = 21;
  for (int r = 0; r < f.yheight; ++r) {
    std::memset(f.y + r * f.ystride, 120, static_cast<size_t>(f.ywidth));
    std::memset(f.u + r * f.ustride, r < edge ? 90 : 200, static_cast<size_t>(f.uwidth));
    std::memset(f.v + r * f.vstride, r < edge ? 200 : 60, static_cast<size_t>(f.vwidth));
  }
  const Bgr above = Apply(kLimited709, 120, 90, 200), below = Apply(kLimited709, 120, 200, 60);
  ASSERT_NE(above, below);
  for (const int width : {64, 128, 32}) {
    cv::Mat out;
    f.ToMat(width, f.yheight, out);
    ASSERT_EQ(out.size(), cv::Size(width, f.yheight));
    size_t wrong = 0;
    for (int r = 0; r < out.rows; ++r) {
      for (int c = 0; c < out.cols; ++c) wrong += !(At(out, r, c) == (r < edge ? above : below));
    }
    EXPECT_EQ(wrong, 0u) << "width " << width;
  }
  // Scaled in both directions and at odd sizes: inside every plane (the sanitizers watch).
  for (const auto& [w, h] : {std::pair{33, 17}, std::pair{1, 3}, std::pair{641, 359}}) {
    cv::Mat out;
    f.ToMat(w, h, out);
    EXPECT_EQ(out.size(), cv::Size(w, h));
  }
}

TEST(FrameToMat, ScalesAndReusesTheOutput) {
  const FRAME f = MakeFrame(1920, 1080);
  cv::Mat out;
  f.ToMat(640, 360, out);
  EXPECT_EQ(out.size(), cv::Size(640, 360));
  EXPECT_EQ(out.type(), CV_8UC3);
  const uint8_t* data = out.data;
  f.ToMat(640, 360, out);
  EXPECT_EQ(out.data, data);
  // Odd sizes in both directions read inside every plane (the sanitizers watch).
  for (const auto& [w, h] : {std::pair{33, 17}, std::pair{1, 3}, std::pair{641, 359}}) {
    f.ToMat(w, h, out);
    EXPECT_EQ(out.size(), cv::Size(w, h));
  }
}

// The BGR of a decoded picture as swscale makes it, told whether the range is full and the
// matrix (SWS_CS_*). swscale gets the chroma at full size, each sample repeated over the luma samples that share
// it as the conversion repeats it, so that the two differ only by range and matrix.
cv::Mat Swscale(const FRAME& f, bool full, int matrix) {
  const int w = f.ywidth, h = f.yheight;
  const bool fullheight = f.uheight == f.yheight;
  std::vector<uint8_t> planes[3];
  for (int p = 0; p < 3; ++p) planes[p].resize(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r) {
    const int cr = fullheight ? r : r / 2;
    for (int c = 0; c < w; ++c) {
      const size_t at = static_cast<size_t>(r) * w + c;
      planes[0][at] = f.y[r * f.ystride + c];
      planes[1][at] = f.u[cr * f.ustride + c / 2];
      planes[2][at] = f.v[cr * f.vstride + c / 2];
    }
  }
  const std::unique_ptr<SwsContext, void (*)(SwsContext*)> sws(
      sws_getContext(w, h, AV_PIX_FMT_YUV444P, w, h, AV_PIX_FMT_BGR24, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr,
                     nullptr),
      sws_freeContext);
  if (sws == nullptr) return {};
  int *inverse = nullptr, *table = nullptr;
  int srcrange = 0, dstrange = 0, brightness = 0, contrast = 0, saturation = 0;
  sws_getColorspaceDetails(sws.get(), &inverse, &srcrange, &table, &dstrange, &brightness, &contrast, &saturation);
  sws_setColorspaceDetails(sws.get(), sws_getCoefficients(matrix), full ? 1 : 0, table, dstrange, brightness, contrast,
                           saturation);
  cv::Mat out(h, w, CV_8UC3);
  const uint8_t* source[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const int sourcestride[3] = {w, w, w};
  uint8_t* destination[1] = {out.data};
  const int destinationstride[1] = {static_cast<int>(out.step)};
  sws_scale(sws.get(), source, sourcestride, 0, h, destination, destinationstride);
  return out;
}

// Real streams, each picture against swscale told the range and matrix the stream signals:
// x264 with its full-range flag and no colour description (x264 --range pc; the open matrix
// taken as BT.709), x264 as it comes (limited, nothing signalled) and Motion-JPEG (full range,
// BT.601). A full-range picture converted as limited is up to 20 levels off.
TEST(FrameToMat, StreamsMatchSwscaleWithTheirSignalledRangeAndMatrix) {
  const struct {
    const char* name;
    decoder_test::EncodeOptions options;
    int range, space;  // what the decoder reports
    bool full;
    int matrix;
  } cases[] = {
      {"x264 full range, matrix open", {.encoder = "libx264", .width = 64, .height = 48, .frames = 3, .full_range = true},
       AVCOL_RANGE_JPEG, AVCOL_SPC_UNSPECIFIED, true, SWS_CS_ITU709},
      {"x264 limited, nothing signalled", {.encoder = "libx264", .width = 64, .height = 48, .frames = 3},
       AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, false, SWS_CS_ITU709},
      {"Motion-JPEG", {.encoder = "mjpeg", .width = 64, .height = 48, .frames = 3, .quality = 4},
       AVCOL_RANGE_JPEG, AVCOL_SPC_BT470BG, true, SWS_CS_ITU601},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto clip = decoder_test::Encode(c.options);
    std::unique_ptr<decoder::Decoder> d;
    if (c.options.encoder == "mjpeg") {
      auto m = std::make_unique<decoder::MJpegDecoder>(nullptr, nullptr, nullptr);
      ASSERT_EQ(m->Init(), 0);
      d = std::move(m);
    } else {
      auto h = std::make_unique<decoder::H264Decoder>(nullptr, nullptr, nullptr);
      ASSERT_EQ(h->Init(decoder::Parameters()), 0);
      d = std::move(h);
    }
    FRAME frame;
    for (const auto& p : clip.packets) {
      ASSERT_EQ(d->Decode(p.data(), static_cast<int>(p.size()), frame), decoder::Decoder::kPicture);
      EXPECT_EQ(frame.colourrange, c.range);
      EXPECT_EQ(frame.colourspace, c.space);
      const cv::Mat ours = frame.ToMat(), theirs = Swscale(frame, c.full, c.matrix);
      ASSERT_EQ(theirs.size(), ours.size());
      EXPECT_LE(cv::norm(ours, theirs, cv::NORM_INF), 3.0);
    }
  }
}

TEST(FrameToMat, NoSoftwarePlanesGiveAnEmptyImage) {
  FRAME none;
  FRAME cuda(FRAME::kCuda);
  cuda.ywidth = 64;
  cuda.yheight = 48;
  for (const FRAME* f : {static_cast<const FRAME*>(&none), static_cast<const FRAME*>(&cuda)}) {
    cv::Mat out(10, 10, CV_8UC3);
    f->ToMat(640, 360, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(f->ToMat().empty());
  }
  const FRAME f = MakeFrame(64, 48);
  cv::Mat out;
  f.ToMat(0, 48, out);
  EXPECT_TRUE(out.empty());
}

TEST(Frame, MovesItsBuffer) {
  FRAME a = MakeFrame(64, 48, 2, 5);
  uint8_t* buffer = a.buffer;
  FRAME b(std::move(a));
  EXPECT_EQ(b.buffer, buffer);
  EXPECT_EQ(b.type, FRAME::kSoftware);
  EXPECT_EQ(b.colourspace, 5);
  EXPECT_EQ(a.type, FRAME::kNone);
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.colourspace, 2);
  FRAME c = MakeFrame(8, 8);
  c = std::move(b);  // c's own buffer is freed, b's handed over
  EXPECT_EQ(c.buffer, buffer);
  c.Reset();
  EXPECT_EQ(c.buffer, nullptr);
  EXPECT_EQ(c.ywidth, 0);
  EXPECT_EQ(c.colourspace, 2);
}

}  // namespace
