/*
 * Opens FFmpeg's HEVC decoder with the parameter sets named in the stream's format parameters.
 * Init stores the four base64 lists, prepares the context, joins the decoded sets into one Annex B
 * block and hands it over before Open.
 */
#include "decoder/h265_decoder.h"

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
  // An SPS refers to a VPS and a PPS to an SPS, so each set follows the one it needs.
  for (const std::string* list : {&spropvps_, &spropsps_, &sproppps_, &spropsei_}) {
    for (const auto& bytes : DecodeParameterSets(*list)) {
      extradata.insert(extradata.end(), {0, 0, 0, 1});
      extradata.insert(extradata.end(), bytes.begin(), bytes.end());
    }
  }
  SetExtraData(extradata);
  return Open(1) ? 0 : 3;
}

}  // namespace decoder
