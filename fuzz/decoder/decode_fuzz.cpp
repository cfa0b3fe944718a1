// The decoder family over arbitrary packets: one decoder (H.264, H.265 or Motion-JPEG, no CUDA
// context) opened with a format-parameter text from the input, fed packet after packet into
// one FRAME, each picture turned into an image at its own size and at a size from the input.
//
// | bytes | field                                                                           |
// |-------|---------------------------------------------------------------------------------|
// | 1     | decoder: the value modulo 3, 0 H.264, 1 H.265, 2 Motion-JPEG                     |
// | 1     | image size s: 1 + 7 x (s & 15) wide, 1 + 5 x (s >> 4) high                       |
// | 2     | length n of the format-parameter text, little-endian                            |
// | n     | the text (H.264 and H.265 only)                                                 |
// | then  | packets: 2 bytes little-endian length m (the last takes what is left), m bytes   |
//
// Each packet is an exact heap copy, so that a read past it shows. A picture is a software
// picture whose planes fit their strides, and its images are 8-bit BGR of the size asked for.
// Seeds: short clips of each codec encoded by FFmpeg (with the parameter sets in the stream,
// and for H.264 and H.265 also only in the text), 4:2:2 JPEG, a cut and a garbled packet;
// written by DecodeSeeds.DISABLED_WriteDecodeFuzzSeeds (tests/decoder/decode_seeds_test.cpp).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include <opencv2/core.hpp>

#include "decoder/h264_decoder.h"
#include "decoder/h265_decoder.h"
#include "decoder/mjpeg_decoder.h"

namespace {

void CheckImage(const cv::Mat& image, int width, int height) {
  if (image.type() != CV_8UC3 || image.cols != width || image.rows != height) std::abort();
}

void CheckPicture(const decoder::FRAME& frame) {
  if (frame.type != decoder::FRAME::kSoftware || frame.buffer == nullptr || frame.ywidth <= 0 ||
      frame.yheight <= 0 || frame.ystride < frame.ywidth || frame.ustride < frame.uwidth ||
      frame.vstride < frame.vwidth) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  static_cast<void>(quiet);
  if (size < 4) return 0;
  const int kind = data[0] % 3;
  const int width = 1 + 7 * (data[1] & 15);
  const int height = 1 + 5 * (data[1] >> 4);
  size_t length = static_cast<size_t>(data[2] | (data[3] << 8));
  size_t at = 4;
  if (length > size - at) length = size - at;
  const decoder::Parameters fmtp(std::string(reinterpret_cast<const char*>(data + at), length));
  at += length;

  std::unique_ptr<decoder::Decoder> codec;
  int opened = -1;
  if (kind == 0) {
    auto h264 = std::make_unique<decoder::H264Decoder>(nullptr, nullptr, nullptr);
    opened = h264->Init(fmtp);
    codec = std::move(h264);
  } else if (kind == 1) {
    auto h265 = std::make_unique<decoder::H265Decoder>(nullptr, nullptr, nullptr);
    opened = h265->Init(fmtp);
    codec = std::move(h265);
  } else {
    auto mjpeg = std::make_unique<decoder::MJpegDecoder>(nullptr, nullptr, nullptr);
    opened = mjpeg->Init();
    codec = std::move(mjpeg);
  }
  // FFmpeg has all three decoders here.
  if (opened != 0 || codec->GetType() != kind) std::abort();
  static_cast<void>(codec->GetExtraData());

  decoder::FRAME frame;
  cv::Mat scaled;
  while (at < size) {
    size_t packet = size - at;
    if (size - at >= 2) {
      packet = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
      at += 2;
    }
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[packet]);
    std::copy(data + at, data + at + packet, copy.get());
    at += packet;
    if (codec->Decode(copy.get(), static_cast<int>(packet), frame) != 0) continue;
    CheckPicture(frame);
    CheckImage(frame.ToMat(), frame.ywidth, frame.yheight);
    frame.ToMat(width, height, scaled);
    CheckImage(scaled, width, height);
  }
  return 0;
}
