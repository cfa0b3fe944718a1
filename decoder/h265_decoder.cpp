#include "decoder/h265_decoder.h"

#include "utility/base64.h"

namespace decoder {

void H265Decoder::Reset() {
  spropsps_.clear();
  sproppps_.clear();
  spropvps_.clear();
  spropsei_.clear();
}

int H265Decoder::Init(const Parameters& fmtp) {
  Reset();
  const auto first = [&](const char* key) {
    const auto values = fmtp.GetValues(key);
    return values.empty() ? std::string() : values.front();
  };
  spropsps_ = first("sprop-sps");
  sproppps_ = first("sprop-pps");
  spropvps_ = first("sprop-vps");
  spropsei_ = first("sprop-sei");
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
  if (codec == nullptr) return 1;
  if (Prepare(codec) != 0) return 2;
  std::vector<uint8_t> extradata;
  for (const std::string* text : {&spropvps_, &spropsps_, &sproppps_, &spropsei_}) {
    if (text->empty()) continue;
    // One base64 text each; a value listing several sets is not split.
    const auto bytes = utility::Base64Decode(*text);
    if (bytes.empty()) continue;
    extradata.insert(extradata.end(), {0, 0, 0, 1});
    extradata.insert(extradata.end(), bytes.begin(), bytes.end());
  }
  SetExtraData(extradata);
  return Open(1) ? 0 : 3;
}

}  // namespace decoder
