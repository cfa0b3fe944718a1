#pragma once
// A small bit reader and the picture size of an H.264 sequence parameter set.

#include <cstdint>
#include <utility>

namespace decoder {

// `count` bits (at most 32) from bit `position` on, most significant first; position advances.
// Throws std::out_of_range("Bit out of range") at or beyond size x 8 bits.
unsigned ReadBits(const uint8_t* data, unsigned size, unsigned count, unsigned& position);

// ue(v). A prefix of 32 or more zero bits ends at 32; values that do not fit give UINT_MAX.
unsigned ReadExpGolomb(const uint8_t* data, unsigned size, unsigned& position);

// (width, height) of an SPS NAL unit (its first byte the NAL header), with its emulation-
// prevention bytes; (0, 0) when it is no SPS, cannot be read to its end, or gives a size
// that is not positive or beyond 65535.
std::pair<int, int> ParseSPS(const uint8_t* nal, unsigned size);

}  // namespace decoder
