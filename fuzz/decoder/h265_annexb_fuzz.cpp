// H.265 RTP payloads of one frame with arbitrary offsets, with and without decoding-order
// numbers: never a read outside the payload, only the codes the function lists, and every
// success writes only whole start codes and bytes taken from the input.
#include <cstdlib>

#include "decoder/annexb.h"
#include "fuzz/decoder/rtp_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RtpInput in;
  if (!in.Parse(data, size)) return 0;
  std::vector<uint8_t> out;
  const bool donl = (in.flags & 1) != 0;
  const int code = decoder::H265ToAnnexB(donl, in.offsets.data(), in.offsets.size(), in.payload.get(), in.size, out);
  if (code < 0 || code > 7) std::abort();
  if (code == 0 && out.size() > 4 * in.size + 4 * (in.offsets.size() + 1)) std::abort();
  if (code == 0 && !TakenFromInput(out, in.payload.get(), in.size)) std::abort();
  return 0;
}
