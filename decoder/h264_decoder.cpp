/*
 * Turns the format parameters of an H.264 stream into an opened FFmpeg decoder. Init prepares the
 * context, then has ParseParameters read profile, level and parameter sets from the text, copies
 * them into the context and opens it. The context has to exist before its fields are written, and
 * the extradata has to be set before Open.
 */
#include "decoder/h264_decoder.h"

#include <cctype>

#include "decoder/sps.h"

namespace decoder {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// Throws when the first character is no hex digit, so the caller checks all six beforehand.
int Hex(char high, char low) {
  return std::stoi(std::string{high, low}, nullptr, 16);
}

std::string First(const Parameters& fmtp, const std::string& key) {
  const auto values = fmtp.GetValues(key);
  return values.empty() ? std::string() : values.front();
}

}  // namespace

H264PARAMETERS H264Decoder::ParseParameters(const Parameters& fmtp) {
  H264PARAMETERS result;
  const std::string id = First(fmtp, "profile-level-id");
  bool hex = id.size() == 6;
  for (const char c : id) hex = hex && std::isxdigit(static_cast<unsigned char>(c)) != 0;
  if (hex) {
    // "42e01f" gives profile 0x42 = 66 and level 0x1f = 31; the middle byte is not used.
    result.profile = Hex(id[0], id[1]);
    result.level = Hex(id[4], id[5]);
  }
  for (const auto& bytes : DecodeParameterSets(First(fmtp, "sprop-parameter-sets"))) {
    result.extradata.insert(result.extradata.end(), kStartCode, kStartCode + 4);
    const auto [width, height] = ParseSPS(bytes.data(), static_cast<unsigned>(bytes.size()));
    // A PPS or an unreadable SPS yields (0, 0) and leaves an earlier size in place.
    if (width != 0 && height != 0) {
      result.width = width;
      result.height = height;
    }
    result.extradata.insert(result.extradata.end(), bytes.begin(), bytes.end());
  }
  return result;
}

int H264Decoder::Init(const Parameters& fmtp) {
  const AVCodec* codec = avcodec_find_decoder_by_name("h264");
  if (codec == nullptr) return 1;
  if (Prepare(codec) != 0) return 2;
  const H264PARAMETERS parameters = ParseParameters(fmtp);
  context_->profile = parameters.profile;
  context_->level = parameters.level;
  SetExtraData(parameters.extradata);
  return Open(2) ? 0 : 4;
}

}  // namespace decoder
