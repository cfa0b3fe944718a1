#pragma once
// Splits a fuzz input into what a stream frame carries to the depacketisers: one byte of
// flags, one byte n, n little-endian 16-bit offsets (any values, also decreasing or past the
// end), then the payload, copied to a heap block of its exact size so that a read past it
// shows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// True when `out` is made only of whole start codes (00 00 00 01), at most one byte after each
// start code that the input need not hold (a fragmented unit's NAL header, rebuilt from bits of
// its packet headers), and bytes of `in` in their input order, none used twice: a byte invented,
// repeated, moved backwards or read from outside the input fails it. best[k] is the least input
// needed to make out[0, k); fewer bytes used never shut a way that more allow, so it is exact.
inline bool TakenFromInput(const std::vector<uint8_t>& out, const uint8_t* in, size_t size) {
  std::vector<std::vector<size_t>> where(256);
  for (size_t i = 0; i < size; ++i) where[in[i]].push_back(i);
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  std::vector<size_t> best(out.size() + 1, kNone);
  best[0] = 0;
  for (size_t pos = 0; pos < out.size(); ++pos) {
    const size_t used = best[pos];
    if (used == kNone) continue;
    const std::vector<size_t>& places = where[out[pos]];
    const auto next = std::lower_bound(places.begin(), places.end(), used);
    if (next != places.end()) best[pos + 1] = std::min(best[pos + 1], *next + 1);
    const bool start =
        out.size() - pos >= 4 && out[pos] == 0 && out[pos + 1] == 0 && out[pos + 2] == 0 && out[pos + 3] == 1;
    for (size_t k = pos + 4; start && k <= std::min(pos + 5, out.size()); ++k) best[k] = std::min(best[k], used);
  }
  return best[out.size()] != kNone;
}
