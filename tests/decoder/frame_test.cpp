#include "decoder/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using decoder::FRAME;

// The per-pixel formula, written out from the coefficient sets: full range with the exact
// BT.601 and BT.709 matrices, limited range with their 1.164-scaled forms.
struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

Bgr Reference(int range, int space, int y, int u, int v) {
  const double Y = y, U = u - 128, V = v - 128, Ys = 1.164 * (Y - 16);
  double R, G, B;
  if (range == 2 && space == 5) {
    R = Y + 1.402 * V, G = Y - (0.714 * V + 0.344 * U), B = Y + 1.772 * U;
  } else if (range == 2 && space == 1) {
    R = Y + 1.5748 * V, G = Y - (0.1873 * U + 0.4681 * V), B = Y + 1.8556 * U;
  } else if (range == 1 && space == 5) {
    R = Ys + 1.596 * V, G = Ys - (0.813 * V + 0.392 * U), B = Ys + 2.017 * U;
  } else {
    R = Ys + 1.793 * V, G = Ys - (0.534 * V + 0.213 * U), B = Ys + 2.115 * U;
  }
  const auto clip = [](double x) { return static_cast<uint8_t>(std::min(std::max(x, 0.0), 255.0)); };
  return {clip(B), clip(G), clip(R)};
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
  const std::pair<int, int> sets[] = {{2, 5}, {2, 1}, {1, 5}, {1, 1}};
  for (const auto& [range, space] : sets) {
    size_t mismatches = 0;
    ConvertEveryYuv(range, space, [&](const cv::Mat& out, const auto& luma, const cv::Mat*) {
      for (int r = 0; r < 512; ++r) {
        const uint8_t* row = out.ptr<uint8_t>(r);
        for (int c = 0; c < 512; ++c) {
          const Bgr want = Reference(range, space, luma(r, c), c / 2, r / 2);
          mismatches += !(Bgr{row[3 * c], row[3 * c + 1], row[3 * c + 2]} == want);
        }
      }
    });
    EXPECT_EQ(mismatches, 0u) << "range " << range << " space " << space;
  }
}

// SMPTE 170M (colour space 6) has the BT.601 matrix: under every range it converts as
// BT.470BG (5) does, for every (Y, U, V).
TEST(ConvertToBGR, Smpte170mIsBt601) {
  for (const int range : {0, 1, 2}) {
    size_t differing = 0;
    cv::Mat bt601;
    ConvertEveryYuv(range, 6, [&](const cv::Mat& out, const auto&, const cv::Mat* planes) {
      decoder::ConvertToBGR(range, 5, planes, bt601);
      differing += static_cast<size_t>(cv::countNonZero(out.reshape(1) != bt601.reshape(1)));
    });
    EXPECT_EQ(differing, 0u) << "range " << range;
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
      {"full BT.470BG blue: B 60 + 1.772 x 102 = 240.7", 2, 5, 60, 230, 128, {240, 24, 60}},
      {"full SMPTE 170M is BT.601", 2, 6, 60, 230, 128, {240, 24, 60}},
      {"full BT.709 blue: B 60 + 1.8556 x 102 = 249.3", 2, 1, 60, 230, 128, {249, 40, 60}},
      {"full BT.709 red: R 60 + 1.5748 x 102 = 220.6", 2, 1, 60, 128, 230, {60, 12, 220}},
      {"full range of another space (BT.2020) takes limited BT.709", 2, 9, 16, 128, 128, {0, 0, 0}},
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
          ASSERT_EQ(At(out, r, c), Reference(2, 5, y, u, v))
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
  const Bgr above = Reference(1, 1, 120, 90, 200), below = Reference(1, 1, 120, 200, 60);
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
