#pragma once

#include <cstdint>
#include <vector>

#include "decoder/decoder.h"

namespace decoder {

// What an H.264 fmtp says: profile and level of "profile-level-id", the Annex B parameter
// sets of "sprop-parameter-sets", and the picture size of its last readable SPS.
struct H264PARAMETERS {
  int result = 0;
  int profile = 0;
  int level = 0;
  std::vector<uint8_t> extradata;
  int width = 0;
  int height = 0;
};

class H264Decoder : public Decoder {
 public:
  using Decoder::Decoder;
  int GetType() const override { return kH264; }
  // 0 success, 1 no "h264" decoder, 2 no codec context, 4 avcodec_open2 failed.
  int Init(const Parameters& fmtp);
  static H264PARAMETERS ParseParameters(const Parameters& fmtp);
};

}  // namespace decoder
