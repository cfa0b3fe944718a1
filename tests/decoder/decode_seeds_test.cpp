// Writes the seeds of the decoder_decode fuzz target: short clips of each codec as FFmpeg
// encodes them, in the target's input form (decoder, image size, format-parameter text,
// length-prefixed packets). Run by hand when the input form changes:
//   decoder_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteDecodeFuzzSeeds'
// with QUARVEX_SEED_DIR set to fuzz/corpus/decoder_decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/media_fixture.h"
#include "utility/base64.h"

namespace {

using decoder_test::Bytes;

// Sized first and filled in place (appending to a short vector makes GCC 12 warn in Release).
void WriteDecodeSeed(const std::string& name, uint8_t kind, uint8_t size, const std::string& fmtp,
                     const std::vector<Bytes>& packets) {
  size_t total = 4 + fmtp.size();
  for (const Bytes& packet : packets) total += 2 + packet.size();
  Bytes seed(total);
  size_t at = 0;
  const auto put = [&](const uint8_t* bytes, size_t length) {
    std::copy(bytes, bytes + length, seed.begin() + static_cast<std::ptrdiff_t>(at));
    at += length;
  };
  const auto put_length = [&](size_t length) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>(length >> 8)};
    put(bytes, 2);
  };
  const uint8_t head[2] = {kind, size};
  put(head, 2);
  put_length(fmtp.size());
  put(reinterpret_cast<const uint8_t*>(fmtp.data()), fmtp.size());
  for (const Bytes& packet : packets) {
    ASSERT_LT(packet.size(), 65536u) << name;
    put_length(packet.size());
    put(packet.data(), packet.size());
  }
  std::ofstream(std::string(std::getenv("QUARVEX_SEED_DIR")) + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

// The clip with its parameter sets taken out of the packets and put into the text, as a
// camera that announces them in its SDP sends it; `capitalised`: names in another case.
std::string OutOfBand(bool h265, std::vector<Bytes>& packets, bool capitalised = false) {
  auto taken = decoder_test::TakeParameterSets(h265, packets);
  packets = std::move(taken.packets);
  std::string sets, text;
  for (const Bytes& nal : taken.sets) {
    const std::string base64 = utility::Base64Encode(nal.data(), static_cast<uint32_t>(nal.size()));
    if (h265) {
      const unsigned type = decoder_test::NalType(true, nal);
      const char* name = type == 32 ? "sprop-vps" : type == 33 ? "sprop-sps" : "sprop-pps";
      if (capitalised) name = type == 32 ? "Sprop-VPS" : type == 33 ? "Sprop-SPS" : "Sprop-PPS";
      text += std::string(name) + "=" + base64 + ";";
    } else {
      sets += (sets.empty() ? "" : ",") + base64;
    }
  }
  if (h265) return text;
  return (capitalised ? "Packetization-Mode=1;Profile-Level-Id=42E01F;Sprop-Parameter-Sets="
                      : "packetization-mode=1;profile-level-id=42e01f;sprop-parameter-sets=") +
         sets;
}

TEST(DecodeSeeds, DISABLED_WriteDecodeFuzzSeeds) {
  ASSERT_NE(std::getenv("QUARVEX_SEED_DIR"), nullptr);
  decoder_test::QuietFFmpeg();
  const struct {
    const char* name;
    uint8_t kind;
    const char* encoder;
  } codecs[] = {{"h264", 0, "libx264"}, {"h265", 1, "libx265"}, {"mjpeg", 2, "mjpeg"}};
  for (const auto& c : codecs) {
    const auto clip = decoder_test::Encode({.encoder = c.encoder, .width = 32, .height = 16, .frames = 2,
                                            .detail = false});
    WriteDecodeSeed(std::string(c.name) + "_in_band", c.kind, 0x23, "", clip.packets);
    // Cut short, and with a byte flipped in the middle of the last packet.
    std::vector<Bytes> damaged = clip.packets;
    damaged.back().resize(damaged.back().size() / 2);
    WriteDecodeSeed(std::string(c.name) + "_cut", c.kind, 0x00, "", damaged);
    damaged = clip.packets;
    damaged.back()[damaged.back().size() / 2] ^= 0x5a;
    WriteDecodeSeed(std::string(c.name) + "_garbled", c.kind, 0xff, "", damaged);
    if (c.kind != 2) {
      std::vector<Bytes> packets = clip.packets;
      const std::string fmtp = OutOfBand(c.kind == 1, packets);
      WriteDecodeSeed(std::string(c.name) + "_out_of_band", c.kind, 0x11, fmtp, packets);
      packets = clip.packets;
      const std::string capitalised = OutOfBand(c.kind == 1, packets, true);
      WriteDecodeSeed(std::string(c.name) + "_out_of_band_capitalised", c.kind, 0x11, capitalised, packets);
    }
  }
  const auto yuv422 = decoder_test::Encode({.encoder = "mjpeg", .width = 24, .height = 8, .frames = 1,
                                            .detail = false, .yuv422 = true});
  WriteDecodeSeed("mjpeg_422", 2, 0x32, "", yuv422.packets);
}

}  // namespace
