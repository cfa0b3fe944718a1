// SDP format-parameter texts: the parser, the list operations and the H.264 reading of
// profile, level and parameter sets (base64 and SPS) on any text.
#include <cctype>
#include <cstdlib>
#include <string>

#include "decoder/h264_decoder.h"
#include "decoder/parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const decoder::Parameters p(text);
  // No key holds ";" or "=" and no value ";", so the joined form parses back to the same pairs.
  if (decoder::Parameters(p.ToString()) != p) std::abort();
  decoder::Parameters copy(p);
  copy.RemoveByPrefix("SPROP");
  for (const auto& [key, value] : copy.pairs()) {
    if (key.size() >= 5 && std::toupper(static_cast<unsigned char>(key[0])) == 'S' &&
        std::toupper(static_cast<unsigned char>(key[1])) == 'P' && std::toupper(static_cast<unsigned char>(key[2])) == 'R' &&
        std::toupper(static_cast<unsigned char>(key[3])) == 'O' && std::toupper(static_cast<unsigned char>(key[4])) == 'P') {
      std::abort();
    }
  }
  const auto r = decoder::H264Decoder::ParseParameters(p);
  if (r.profile < 0 || r.profile > 255 || r.level < 0 || r.level > 255) std::abort();
  if (r.width < 0 || r.height < 0 || r.width > 65535 || r.height > 65535) std::abort();
  return 0;
}
