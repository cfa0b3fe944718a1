// Cipher text read from store files: decrypt anything with a fixed key; what decrypts must
// encrypt back to the same bytes.
#include "utility/crypto.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  static const uint8_t kIv[16] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
                                  0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf};
  std::vector<uint8_t> plain;
  const int result = utility::Decrypt(kKey, kIv, data, static_cast<uint32_t>(size), plain);
  if (result == 0) {
    if (plain.size() >= size) std::abort();
    std::vector<uint8_t> cipher;
    if (utility::Encrypt(kKey, kIv, plain.data(), static_cast<uint32_t>(plain.size()), nullptr, 0,
                         nullptr, 0, cipher) != 0 ||
        cipher != std::vector<uint8_t>(data, data + size)) {
      std::abort();
    }
  } else if (result != 4) {
    std::abort();
  }
  return 0;
}
