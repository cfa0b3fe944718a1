#pragma once

#include "decoder/decoder.h"

namespace decoder {

class MJpegDecoder : public Decoder {
 public:
  using Decoder::Decoder;
  int GetType() const override { return kMJpeg; }
  // 0 success, 1 no MJPEG decoder, 2 no codec context, 4 avcodec_open2 failed.
  int Init();
};

}  // namespace decoder
