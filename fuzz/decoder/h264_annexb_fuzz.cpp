// H.264 RTP payloads of one frame with arbitrary offsets: never a read outside the payload,
// and every success writes only whole start codes and bytes taken from the input.
#include <cstdlib>

#include "decoder/annexb.h"
#include "fuzz/decoder/rtp_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RtpInput in;
  if (!in.Parse(data, size)) return 0;
  std::vector<uint8_t> out;
  const int code = decoder::H264ToAnnexB(in.offsets.data(), in.offsets.size(), in.payload.get(), in.size, out);
  if (code < 0 || code > 2) std::abort();
  // Each piece grows by at most its one-byte NAL header per unit plus a start code per two
  // bytes (STAP-A units of size 1 each take three input bytes).
  if (code == 0 && out.size() > 4 * in.size + 4 * (in.offsets.size() + 1)) std::abort();
  if (code == 0 && !TakenFromInput(out, in.payload.get(), in.size)) std::abort();
  return 0;
}
