#pragma once

#include <string>

#include "decoder/decoder.h"

namespace decoder {

class H265Decoder : public Decoder {
 public:
  using Decoder::Decoder;
  int GetType() const override { return kH265; }
  // Extradata from "sprop-vps", "sprop-sps", "sprop-pps", "sprop-sei" in that order, every
  // set of each comma-separated list.
  // 0 success, 1 no HEVC decoder, 2 no codec context, 3 avcodec_open2 failed.
  int Init(const Parameters& fmtp);
  void Reset();

 protected:
  std::string spropsps_;
  std::string sproppps_;
  std::string spropvps_;
  std::string spropsei_;
};

}  // namespace decoder
