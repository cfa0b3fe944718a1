// Base64 text from streams' parameter sets: decode anything, and check that whatever decodes
// fits the text and that a clean encoding decodes back.
#include "utility/base64.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> decoded = utility::Base64Decode(text);
  if (decoded.size() > size / 4 * 3) std::abort();
  const std::string encoded = utility::Base64Encode(data, static_cast<uint32_t>(size));
  if (encoded.size() != (size + 2) / 3 * 4) std::abort();
  const std::vector<uint8_t> back = utility::Base64Decode(encoded);
  if (back != std::vector<uint8_t>(data, data + size)) std::abort();
  return 0;
}
