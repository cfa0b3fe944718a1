// H.264 RTP payloads of one frame. Flags bit 1 clear: the input is the pieces with arbitrary
// offsets (fuzz/decoder/rtp_input.h): never a read outside the payload, and every success
// writes only whole start codes and bytes taken from the input. Bit 1 set: the input chooses
// NAL units that the target packetises itself (fuzz/decoder/rtp_packetiser.h), and exactly those
// units must come back.
#include <cstdlib>

#include "decoder/annexb.h"
#include "fuzz/decoder/rtp_input.h"
#include "fuzz/decoder/rtp_packetiser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  if (size >= 1 && (data[0] & 2) != 0) {
    const RtpPackets packets = PacketiseH264(data + 1, size - 1);
    if (packets.payload.empty()) return 0;
    const auto block = packets.Block();
    const int code = decoder::H264ToAnnexB(packets.offsets.data(), packets.offsets.size(), block.get(),
                                           packets.payload.size(), out);
    if (code != 0 || out != packets.expected) std::abort();
    return 0;
  }
  RtpInput in;
  if (!in.Parse(data, size)) return 0;
  const int code = decoder::H264ToAnnexB(in.offsets.data(), in.offsets.size(), in.payload.get(), in.size, out);
  if (code < 0 || code > 2) std::abort();
  // Each piece grows by at most its one-byte NAL header per unit plus a start code per two
  // bytes (STAP-A units of size 1 each take three input bytes).
  if (code == 0 && out.size() > 4 * in.size + 4 * (in.offsets.size() + 1)) std::abort();
  if (code == 0 && !TakenFromInput(out, in.payload.get(), in.size)) std::abort();
  return 0;
}
