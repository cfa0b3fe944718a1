#pragma once
// A decoded picture and its conversion to an 8-bit BGR image.

#include <cstdint>

#include <opencv2/core.hpp>

namespace decoder {

struct FRAME {
  enum Type { kNone = 0, kSoftware = 1, kCuda = 2 };

  FRAME() = default;
  explicit FRAME(int frametype) : type(frametype) {}
  FRAME(FRAME&& other) noexcept;
  FRAME& operator=(FRAME&& other) noexcept;
  FRAME(const FRAME&) = delete;
  FRAME& operator=(const FRAME&) = delete;
  ~FRAME() { Reset(); }

  // Frees the buffer (a CUDA frame owns none: its planes belong to FFmpeg) and empties the
  // record.
  void Reset();

  // The picture at width x height (chroma at half width, rounded up, and at half height for
  // 4:2:0 or full height for 4:2:2); an empty image unless the record holds software planes.
  void ToMat(int width, int height, cv::Mat& out) const;
  void ToMat(cv::Mat& out) const { ToMat(ywidth, yheight, out); }
  cv::Mat ToMat() const;

  int type = kNone;
  bool keyframe = false;
  uint8_t* buffer = nullptr;
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  int ywidth = 0;
  int uwidth = 0;
  int vwidth = 0;
  int yheight = 0;
  int uheight = 0;
  int vheight = 0;
  int ystride = 0;
  int ustride = 0;
  int vstride = 0;
  int colourrange = 0;
  int colourspace = 2;  // AVCOL_SPC_UNSPECIFIED
};

// Y, U, V (8-bit, chroma at half the luma width, rounded up, and at half its height or, for
// 4:2:2, its full height) to BGR. Range and space are FFmpeg's values: full or limited range
// as signalled, with the BT.601 matrix for BT.470BG, SMPTE 170M and FCC and BT.709 for every
// other space; an unspecified range converts as limited BT.709. `out` is reallocated only
// when it is not CV_8UC3 of the Y plane's size. A chroma plane too small for the luma gives
// its last row or column; an empty plane gives an empty image.
void ConvertToBGR(int colourrange, int colourspace, const cv::Mat planes[3], cv::Mat& out);

}  // namespace decoder
