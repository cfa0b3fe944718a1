/*
 * Works out the picture size of an H.264 SPS by walking its bit fields in order. ParseSPS checks
 * the NAL type, strips the emulation-prevention bytes and passes the payload to Parse, which reads
 * through ReadBits and the Exp-Golomb helpers. They share one bit position, so every field before
 * the size must be consumed exactly, even when its value is not needed. Running out of data throws
 * from ReadBits, and ParseSPS turns that into (0, 0).
 */
#include "decoder/sps.h"

#include <climits>
#include <stdexcept>
#include <vector>

namespace decoder {
namespace {

constexpr int64_t kMaxDimension = 65535;

// Counts leading zeros, then reads as many suffix bits after the 1 that ended them. For 00101,
// zeros is 2 and the suffix 01, giving 4 - 1 + 1 = 4. The result can exceed 32 bits, hence the
// 64-bit type.
uint64_t ReadGolomb64(const uint8_t* data, unsigned size, unsigned& position) {
  unsigned zeros = 0;
  while (ReadBits(data, size, 1, position) == 0) {
    if (++zeros == 32) break;
  }
  const uint64_t suffix = zeros == 0 ? 0 : ReadBits(data, size, zeros, position);
  return (uint64_t{1} << zeros) - 1 + suffix;
}

// Maps codes 1, 2, 3, 4 to 1, -1, 2, -2; zero stays zero.
int64_t ReadSigned(const uint8_t* data, unsigned size, unsigned& position) {
  const uint64_t k = ReadGolomb64(data, size, position);
  return (k & 1) ? static_cast<int64_t>((k + 1) / 2) : -static_cast<int64_t>(k / 2);
}

// The list has to be decoded to be skipped, since its coded length depends on its values. Once
// next becomes 0 no further deltas are present: a first delta of -8 gives 8 - 8 = 0 and ends the
// reading after one code.
void SkipScalingList(const uint8_t* data, unsigned size, unsigned& position, int entries) {
  int64_t last = 8;
  int64_t next = 8;
  for (int j = 0; j < entries; ++j) {
    if (next != 0) {
      const int64_t delta = ReadSigned(data, size, position);
      // Adding 256 before the second remainder keeps a negative sum in range: 8 - 20 = -12 becomes
      // 244.
      next = ((last + delta) % 256 + 256) % 256;
    }
    if (next != 0) last = next;
  }
}

// Profiles whose SPS carries the chroma format, bit depths and scaling lists. A wrong answer would
// shift every field read afterwards.
bool HasChromaFormat(unsigned profile) {
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118:
      return true;
    default:
      return false;
  }
}

std::pair<int, int> Parse(const uint8_t* data, unsigned size) {
  unsigned pos = 0;
  const unsigned profile = ReadBits(data, size, 8, pos);
  ReadBits(data, size, 8, pos);  // constraint flags
  ReadBits(data, size, 8, pos);  // level_idc
  ReadGolomb64(data, size, pos);  // seq_parameter_set_id
  // 4:2:0 is the value H.264 infers when the field is absent.
  uint64_t chromaformat = 1;
  bool separateplanes = false;
  if (HasChromaFormat(profile)) {
    chromaformat = ReadGolomb64(data, size, pos);
    if (chromaformat > 3) return {0, 0};
    if (chromaformat == 3) separateplanes = ReadBits(data, size, 1, pos) != 0;
    ReadGolomb64(data, size, pos);  // bit_depth_luma_minus8
    ReadGolomb64(data, size, pos);  // bit_depth_chroma_minus8
    ReadBits(data, size, 1, pos);   // qpprime_y_zero_transform_bypass_flag
    if (ReadBits(data, size, 1, pos) != 0) {
      const int lists = chromaformat == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        // The first six lists are 4x4 with 16 entries, the others 8x8 with 64.
        if (ReadBits(data, size, 1, pos) != 0) SkipScalingList(data, size, pos, i < 6 ? 16 : 64);
      }
    }
  }
  ReadGolomb64(data, size, pos);  // log2_max_frame_num_minus4
  const uint64_t poctype = ReadGolomb64(data, size, pos);
  // Types 0 and 1 each bring their own fields; type 2 has none.
  if (poctype == 0) {
    ReadGolomb64(data, size, pos);
  } else if (poctype == 1) {
    ReadBits(data, size, 1, pos);
    ReadSigned(data, size, pos);
    ReadSigned(data, size, pos);
    const uint64_t cycle = ReadGolomb64(data, size, pos);
    // Bounds the loop below, as the count comes straight from the stream.
    if (cycle > 255) return {0, 0};
    for (uint64_t i = 0; i < cycle; ++i) ReadSigned(data, size, pos);
  }
  ReadGolomb64(data, size, pos);  // max_num_ref_frames
  ReadBits(data, size, 1, pos);   // gaps_in_frame_num_value_allowed_flag
  const uint64_t widthmbs = ReadGolomb64(data, size, pos) + 1;
  // Counts macroblock rows when frameonly is 1, and pairs of them when it is 0, hence the factor 2
  // - frameonly below.
  const uint64_t heightunits = ReadGolomb64(data, size, pos) + 1;
  const unsigned frameonly = ReadBits(data, size, 1, pos);
  if (frameonly == 0) ReadBits(data, size, 1, pos);
  ReadBits(data, size, 1, pos);  // direct_8x8_inference_flag
  uint64_t crop[4] = {0, 0, 0, 0};
  if (ReadBits(data, size, 1, pos) != 0) {
    for (auto& offset : crop) offset = ReadGolomb64(data, size, pos);
  }
  // Crop offsets count in chroma samples (H.264 7.4.2.1.1); each ue(v) is below 2^33, so
  // none of these products overflows 64 bits.
  const uint64_t arraytype = separateplanes ? 0 : chromaformat;
  // One crop step is 2x2 luma samples for 4:2:0, 2x1 for 4:2:2 and 1x1 for monochrome or 4:4:4;
  // the vertical step doubles when frameonly is 0.
  const int64_t unitx = arraytype == 0 || arraytype == 3 ? 1 : 2;
  const int64_t unity = (arraytype == 1 ? 2 : 1) * (2 - static_cast<int64_t>(frameonly));
  if (widthmbs > kMaxDimension || heightunits > kMaxDimension) return {0, 0};
  const int64_t width = 16 * static_cast<int64_t>(widthmbs) -
                        unitx * static_cast<int64_t>(crop[0] + crop[1]);
  // With 68 units, frameonly 1, 4:2:0 and a bottom crop of 4, this gives 16 * 68 - 2 * 4 = 1080.
  const int64_t height = 16 * (2 - static_cast<int64_t>(frameonly)) *
                             static_cast<int64_t>(heightunits) -
                         unity * static_cast<int64_t>(crop[2] + crop[3]);
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return {0, 0};
  return {static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

unsigned ReadBits(const uint8_t* data, unsigned size, unsigned count, unsigned& position) {
  uint64_t value = 0;
  // Widened before multiplying, so that a large size cannot wrap.
  const uint64_t bits = uint64_t{size} * 8;
  for (unsigned i = 0; i < count; ++i) {
    if (position >= bits) throw std::out_of_range("Bit out of range");
    const unsigned bit = (data[position / 8] >> (7 - position % 8)) & 1u;
    value = (value << 1) | bit;
    ++position;
  }
  return static_cast<unsigned>(value);
}

unsigned ReadExpGolomb(const uint8_t* data, unsigned size, unsigned& position) {
  const uint64_t value = ReadGolomb64(data, size, position);
  return value > UINT_MAX ? UINT_MAX : static_cast<unsigned>(value);
}

std::pair<int, int> ParseSPS(const uint8_t* nal, unsigned size) {
  if (nal == nullptr || size < 2 || (nal[0] & 0x1f) != 7) return {0, 0};
  // The payload without its emulation-prevention bytes (00 00 03 -> 00 00).
  std::vector<uint8_t> rbsp;
  rbsp.reserve(size - 1);
  unsigned zeros = 0;
  for (unsigned i = 1; i < size; ++i) {
    // The count restarts after a dropped byte, so 00 00 03 00 00 03 loses both 03 bytes.
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(nal[i]);
  }
  try {
    return Parse(rbsp.data(), static_cast<unsigned>(rbsp.size()));
  } catch (const std::out_of_range&) {
    return {0, 0};
  }
}

}  // namespace decoder
