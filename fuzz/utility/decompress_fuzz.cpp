// Compressed frame bodies come from the network: inflate them as the receive path does, one
// stream and one output vector reused for every input.
// Seeds: small streams (empty, stored, cut, with trailing bytes, garbage), and streams that
// inflate to the 32 MiB bound, to just within and just past what it allows, and far past it:
// it takes some 32 KiB of input to get there, and libFuzzer takes its input length from the
// largest seed.
#include "utility/compression.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Inflater {
  Inflater() {
    if (inflateInit(&stream) != Z_OK) std::abort();
  }
  ~Inflater() { inflateEnd(&stream); }
  z_stream stream{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Inflater inflater;
  static std::vector<uint8_t> out;
  const int result = utility::Decompress(inflater.stream, data, static_cast<uint32_t>(size), out);
  if (result == 0) {
    if (out.size() > utility::kDecompressBound + 4096) std::abort();
    // What came out must go back in and out again unchanged.
    z_stream deflater{};
    if (deflateInit(&deflater, Z_BEST_SPEED) != Z_OK) std::abort();
    std::vector<uint8_t> packed, again;
    if (utility::Compress(deflater, out.data(), static_cast<uint32_t>(out.size()), packed) != 0) {
      std::abort();
    }
    deflateEnd(&deflater);
    if (utility::Decompress(inflater.stream, packed.data(), static_cast<uint32_t>(packed.size()),
                            again) != 0 ||
        again != out) {
      std::abort();
    }
  } else if (result != 2 && result != 3) {
    std::abort();
  }
  return 0;
}
