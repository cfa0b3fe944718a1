// RFC 2435 main-header fields and quantisation tables of any length: headers are made only
// when they can be, and never from a table shorter than 64 bytes (a short chroma table counts
// as absent: the luma table stands in for it).
#include <cstdlib>
#include <memory>
#include <span>

#include "decoder/jpeg_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint16_t restart = static_cast<uint16_t>(data[0] << 8 | data[1]);
  const uint8_t type = data[2], q = data[3], width = data[4], height = data[5];
  const size_t rest = size - 8;
  const size_t lsize = std::min<size_t>(data[6], rest);
  const size_t csize = std::min<size_t>(data[7], rest - lsize);
  // Exact-size copies, so that reading past a short table shows.
  std::unique_ptr<uint8_t[]> lqt(new uint8_t[lsize]), cqt(new uint8_t[csize]);
  std::copy(data + 8, data + 8 + lsize, lqt.get());
  std::copy(data + 8 + lsize, data + 8 + lsize + csize, cqt.get());
  std::vector<uint8_t> out;
  decoder::MakeJPEGHeaders(restart, 0, type, q, width, height, std::span<const uint8_t>(lqt.get(), lsize),
                           std::span<const uint8_t>(cqt.get(), csize), out);
  const bool possible = type < 128 && (q < 128 || ((type == 0 || type == 1 || type == 64 || type == 65) &&
                                                   lsize >= 64));
  if (out.empty() == possible) std::abort();
  if (possible && (out[0] != 0xff || out[1] != 0xd8)) std::abort();
  return 0;
}
