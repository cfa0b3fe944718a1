#include "decoder/frame.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace decoder {
namespace {

// R = L + rv V, G = L - (gv V + gu U), B = L + bu U, with L = Y (full range) or
// 1.164 (Y - 16) (limited range), U and V centred on 128.
struct Coefficients {
  bool full;
  double rv, gv, gu, bu;
};

// Rows: full BT.601, full BT.709 (the exact coefficients of the two matrices), limited BT.601,
// and limited BT.709, which also serves an unspecified range whatever the space.
constexpr Coefficients kCoefficients[4] = {{true, 1.402, 0.714, 0.344, 1.772},
                                           {true, 1.5748, 0.4681, 0.1873, 1.8556},
                                           {false, 1.596, 0.813, 0.392, 2.017},
                                           {false, 1.793, 0.534, 0.213, 2.115}};

int Row(int colourrange, int colourspace) {
  constexpr int kLimited = 1, kFull = 2, kFcc = 4, kBt470bg = 5, kSmpte170m = 6;
  // SMPTE 170M is the BT.601 matrix and FCC within two levels of it. Every other matrix, and
  // one the stream leaves open, is taken as BT.709; a signalled range holds whatever the
  // matrix.
  const bool bt601 = colourspace == kFcc || colourspace == kBt470bg || colourspace == kSmpte170m;
  if (colourrange == kFull) return bt601 ? 0 : 1;
  if (colourrange == kLimited && bt601) return 2;
  return 3;
}

uint8_t Clip(double value) {
  return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}

// Clip(l0 - chroma) and Clip(l1 - chroma), bit for bit, without a branch: the compiler turns
// the scalar clamp into compare-and-jump, which mispredicts on detailed pictures.
inline void GreenPair(double l0, double l1, double chroma, uint8_t& g0, uint8_t& g1) {
#if defined(__SSE2__) || defined(_M_X64)
  __m128d g = _mm_sub_pd(_mm_set_pd(l1, l0), _mm_set1_pd(chroma));
  g = _mm_min_pd(_mm_max_pd(g, _mm_setzero_pd()), _mm_set1_pd(255.0));
  const __m128i n = _mm_cvttpd_epi32(g);
  g0 = static_cast<uint8_t>(_mm_cvtsi128_si32(n));
  g1 = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(n, 4)));
#else
  g0 = Clip(l0 - chroma);
  g1 = Clip(l1 - chroma);
#endif
}

// Terms computed once per coefficient set, each with the formula's own double operations, so
// that every pixel is bit for bit the formula's: R and B depend on two samples each and are
// looked up whole; G = L - (gv V + gu U) keeps one subtraction per pixel.
struct Tables {
  std::array<double, 256> luma, gv, gu;
  std::vector<uint8_t> red;   // [Y][V]
  std::vector<uint8_t> blue;  // [Y][U]
};

Tables MakeTables(const Coefficients& c) {
  Tables t{};
  t.red.resize(256 * 256);
  t.blue.resize(256 * 256);
  std::array<double, 256> rv{}, bu{};
  for (int i = 0; i < 256; ++i) {
    const double centred = i - 128;
    t.luma[i] = c.full ? static_cast<double>(i) : 1.164 * (i - 16);
    rv[i] = c.rv * centred;
    t.gv[i] = c.gv * centred;
    t.gu[i] = c.gu * centred;
    bu[i] = c.bu * centred;
  }
  for (int y = 0; y < 256; ++y) {
    for (int k = 0; k < 256; ++k) {
      t.red[y * 256 + k] = Clip(t.luma[y] + rv[k]);
      t.blue[y * 256 + k] = Clip(t.luma[y] + bu[k]);
    }
  }
  return t;
}

const Tables& TablesFor(int colourrange, int colourspace) {
  static const std::array<Tables, 4> tables = {MakeTables(kCoefficients[0]), MakeTables(kCoefficients[1]),
                                               MakeTables(kCoefficients[2]), MakeTables(kCoefficients[3])};
  return tables[Row(colourrange, colourspace)];
}

cv::Mat Wrap(uint8_t* data, int width, int height, int stride) {
  if (data == nullptr || width <= 0 || height <= 0 || stride < width) return {};
  return cv::Mat(height, width, CV_8UC1, data, static_cast<size_t>(stride));
}

void Scale(const cv::Mat& plane, int width, int height, cv::Mat& out) {
  if (plane.cols == width && plane.rows == height) {
    out = plane;  // wrapped as it is: resizing to the same size is a copy
  } else {
    cv::resize(plane, out, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  }
}

}  // namespace

FRAME::FRAME(FRAME&& other) noexcept { *this = std::move(other); }

FRAME& FRAME::operator=(FRAME&& other) noexcept {
  if (this != &other) {
    Reset();
    type = other.type;
    keyframe = other.keyframe;
    buffer = other.buffer;
    y = other.y;
    u = other.u;
    v = other.v;
    ywidth = other.ywidth;
    uwidth = other.uwidth;
    vwidth = other.vwidth;
    yheight = other.yheight;
    uheight = other.uheight;
    vheight = other.vheight;
    ystride = other.ystride;
    ustride = other.ustride;
    vstride = other.vstride;
    colourrange = other.colourrange;
    colourspace = other.colourspace;
    other.buffer = nullptr;
    other.Reset();
  }
  return *this;
}

void FRAME::Reset() {
  if (type != kCuda) delete[] buffer;
  type = kNone;
  keyframe = false;
  buffer = y = u = v = nullptr;
  ywidth = uwidth = vwidth = yheight = uheight = vheight = ystride = ustride = vstride = 0;
  colourrange = 0;
  colourspace = 2;
}

cv::Mat FRAME::ToMat() const {
  cv::Mat out;
  ToMat(out);
  return out;
}

void FRAME::ToMat(int width, int height, cv::Mat& out) const {
  if (type != kSoftware || width <= 0 || height <= 0) {
    out = cv::Mat();
    return;
  }
  const cv::Mat source[3] = {Wrap(y, ywidth, yheight, ystride), Wrap(u, uwidth, uheight, ustride),
                             Wrap(v, vwidth, vheight, vstride)};
  if (source[0].empty() || source[1].empty() || source[2].empty()) {
    out = cv::Mat();
    return;
  }
  // 4:2:2 keeps its chroma at full height: halving it would smear colour across horizontal
  // edges.
  const bool fullheight = uheight == yheight && vheight == yheight;
  const int chromaheight = fullheight ? height : (height + 1) / 2;
  cv::Mat scaled[3];
  Scale(source[0], width, height, scaled[0]);
  Scale(source[1], (width + 1) / 2, chromaheight, scaled[1]);
  Scale(source[2], (width + 1) / 2, chromaheight, scaled[2]);
  ConvertToBGR(colourrange, colourspace, scaled, out);
}

void ConvertToBGR(int colourrange, int colourspace, const cv::Mat planes[3], cv::Mat& out) {
  const cv::Mat& ly = planes[0];
  const cv::Mat& lu = planes[1];
  const cv::Mat& lv = planes[2];
  if (ly.empty() || lu.empty() || lv.empty() || ly.type() != CV_8UC1 || lu.type() != CV_8UC1 ||
      lv.type() != CV_8UC1) {
    out = cv::Mat();
    return;
  }
  if (out.type() != CV_8UC3 || out.rows != ly.rows || out.cols != ly.cols) {
    out = cv::Mat(ly.rows, ly.cols, CV_8UC3);
  }
  const Tables& t = TablesFor(colourrange, colourspace);
  const int lastu = lu.cols - 1, lastv = lv.cols - 1;
  // Pairs of luma samples whose chroma sample lies inside both chroma planes; the rest of a
  // row (an odd last column, a chroma plane too narrow) takes the general path.
  const int pairs = std::min({ly.cols / 2, lu.cols, lv.cols});
  for (int i = 0; i < ly.rows; ++i) {
    const uint8_t* yrow = ly.ptr<uint8_t>(i);
    const uint8_t* urow = lu.ptr<uint8_t>(lu.rows == ly.rows ? i : std::min(i / 2, lu.rows - 1));
    const uint8_t* vrow = lv.ptr<uint8_t>(lv.rows == ly.rows ? i : std::min(i / 2, lv.rows - 1));
    uint8_t* dst = out.ptr<uint8_t>(i);
    for (int c = 0; c < pairs; ++c) {
      // Two luma samples share one chroma sample.
      const unsigned cu = urow[c], cv = vrow[c];
      const unsigned y0 = yrow[2 * c], y1 = yrow[2 * c + 1];
      uint8_t* p = dst + 6 * c;
      GreenPair(t.luma[y0], t.luma[y1], t.gv[cv] + t.gu[cu], p[1], p[4]);
      p[0] = t.blue[y0 * 256 + cu];
      p[2] = t.red[y0 * 256 + cv];
      p[3] = t.blue[y1 * 256 + cu];
      p[5] = t.red[y1 * 256 + cv];
    }
    for (int j = 2 * pairs; j < ly.cols; ++j) {
      const uint8_t cu = urow[std::min(j / 2, lastu)];
      const uint8_t cv = vrow[std::min(j / 2, lastv)];
      const uint8_t y = yrow[j];
      uint8_t* p = dst + 3 * j;
      p[0] = t.blue[y * 256 + cu];
      p[1] = Clip(t.luma[y] - (t.gv[cv] + t.gu[cu]));
      p[2] = t.red[y * 256 + cv];
    }
  }
}

}  // namespace decoder
