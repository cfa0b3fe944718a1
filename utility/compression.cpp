/*
 * Runs a caller's zlib stream over whole buffers. Each call resets the stream first, so one stream
 * can serve many buffers, and on success cuts the output to the stream's total. Compress sizes its
 * output up front for a single pass, while Decompress can't know the size and grows in steps.
 */
#include "utility/compression.h"

namespace utility {

namespace {
constexpr size_t kStep = 4096;
}

int Compress(z_stream& stream, const void* input, uint32_t length, std::vector<uint8_t>& out) {
  if (deflateReset(&stream) != Z_OK) return 1;
  out.resize(deflateBound(&stream, length));
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  stream.avail_in = length;
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // deflateBound gives the worst-case size, so one Z_FINISH call can end the stream.
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return 2;
  out.resize(stream.total_out);
  return 0;
}

int Decompress(z_stream& stream, const void* input, uint32_t length, std::vector<uint8_t>& out) {
  if (inflateReset(&stream) != Z_OK) return 1;
  if (out.empty()) out.resize(kStep);
  const auto* in = static_cast<const Bytef*>(input);
  // Positions come from the stream's totals, so growing (and moving) the vector is safe.
  auto point = [&] {
    stream.next_in = const_cast<Bytef*>(in) + stream.total_in;
    stream.avail_in = static_cast<uInt>(length - stream.total_in);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
  };
  point();
  int result = inflate(&stream, Z_NO_FLUSH);
  while (result != Z_STREAM_END) {
    // Z_OK with room left means the input ran out before the stream's end.
    if (result != Z_OK || stream.avail_out != 0) return 3;
    if (out.size() > kDecompressBound) return 2;
    // From an empty output, 10000 inflated bytes take room for 4096, 8192, then 12288.
    out.resize(out.size() + kStep);
    point();
    result = inflate(&stream, Z_NO_FLUSH);
  }
  out.resize(stream.total_out);
  return 0;
}

}  // namespace utility
