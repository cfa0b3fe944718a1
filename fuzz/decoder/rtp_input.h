#pragma once
// Splits a fuzz input into what a stream frame carries to the depacketisers: one byte of
// flags, one byte n, n little-endian 16-bit offsets (any values, also decreasing or past the
// end), then the payload, copied to a heap block of its exact size so that a read past it
// shows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct RtpInput {
  uint8_t flags = 0;
  std::vector<uint32_t> offsets;
  std::unique_ptr<uint8_t[]> payload;
  size_t size = 0;

  bool Parse(const uint8_t* data, size_t length) {
    if (length < 2) return false;
    flags = data[0];
    const size_t count = data[1];
    if (length < 2 + 2 * count) return false;
    for (size_t i = 0; i < count; ++i) offsets.push_back(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    size = length - 2 - 2 * count;
    payload.reset(new uint8_t[size]);
    std::copy(data + 2 + 2 * count, data + length, payload.get());
    return true;
  }
};
