#pragma once
// Real streams for the decoder tests and benchmarks: short clips encoded in-process with
// FFmpeg's libx264, libx265 and mjpeg encoders, a small RFC 6184 / RFC 7798 packetiser, and a
// JPEG splitter that keeps what an RFC 2435 payload carries.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace decoder_test {

using Bytes = std::vector<uint8_t>;

struct Clip {
  std::vector<Bytes> packets;  // one access unit or JPEG image each, as the encoder wrote it
  int width = 0;
  int height = 0;
};

// `encoder`: "libx264", "libx265" or "mjpeg". `quality`: CRF for the x26x encoders, the
// fixed quantiser scale for mjpeg. `detail` adds noise so that key frames exceed one MTU.
struct EncodeOptions {
  std::string encoder;
  int width = 64;
  int height = 48;
  int frames = 3;
  int quality = 23;
  bool detail = true;
  bool yuv422 = false;          // mjpeg only: yuvj422p instead of yuvj420p
  // libx264 and libx265 only: FFmpeg's name of the pixel format ("yuv420p10le", "yuv444p",
  // ...) in place of yuv420p.
  const char* pixel_format = nullptr;
  // libx264 and libx265 only: the full-range flag set and no colour description (matrix,
  // primaries and transfer left open), as x264 --range pc writes it.
  bool full_range = false;
  // mjpeg only: quantisation tables (row-major) to use as they are, with the DC precision
  // that makes FFmpeg's fixed DC entry match them.
  const uint16_t* luma_matrix = nullptr;
  const uint16_t* chroma_matrix = nullptr;
  int dc_precision = 0;
};
Clip Encode(const EncodeOptions& options);

// NAL units of an Annex B stream, without their start codes.
std::vector<std::span<const uint8_t>> SplitNals(std::span<const uint8_t> annexb);
// The same NAL units, each after the start code 00 00 00 01.
Bytes NormaliseStartCodes(std::span<const uint8_t> annexb);

// The clip's packets without their parameter sets (H.264 SPS and PPS, H.265 VPS, SPS and PPS),
// and those sets as the encoder wrote them, in stream order: the stream of a camera that
// announces its sets only in its SDP.
struct OutOfBand {
  std::vector<Bytes> packets;
  std::vector<Bytes> sets;
};
OutOfBand TakeParameterSets(bool h265, const std::vector<Bytes>& packets);
// The NAL unit type of an H.264 or H.265 NAL unit (its header's first byte).
unsigned NalType(bool h265, std::span<const uint8_t> nal);

// RTP payloads of one access unit back to back, and where each after the first begins.
struct Packetised {
  Bytes payload;
  std::vector<uint32_t> offsets;
  void Add(const Bytes& piece);
};
// Parameter sets aggregated (STAP-A / AP), NAL units up to `mtu` bytes single, larger ones
// fragmented (FU-A / FU) into pieces of at most `mtu` bytes.
Packetised PacketiseH264(std::span<const uint8_t> annexb, size_t mtu = 1400);
Packetised PacketiseH265(std::span<const uint8_t> annexb, bool donl, size_t mtu = 1400);

// A baseline JPEG cut into the fields of an RFC 2435 payload.
struct StrippedJpeg {
  uint8_t type = 0;  // 0 for 4:2:2, 1 for 4:2:0
  uint8_t width = 0;  // 8-pixel blocks
  uint8_t height = 0;
  std::vector<Bytes> tables;  // the DQT tables in file order (zig-zag, as they travel)
  Bytes scan;                 // the entropy-coded data after SOS, without EOI
};
bool StripJpeg(std::span<const uint8_t> jpeg, StrippedJpeg& out);

// Planes of a picture decoded by FFmpeg directly from `packets` (the reference decode).
struct Picture {
  int width = 0;
  int height = 0;
  int format = -1;
  Bytes planes[3];  // tightly packed
  int plane_width[3] = {};
  int plane_height[3] = {};
};
std::vector<Picture> ReferenceDecode(const char* decoder, const std::vector<Bytes>& packets);

void QuietFFmpeg();

}  // namespace decoder_test
