#include "utility/random.h"

#include <openssl/rand.h>

#include <array>
#include <cstdlib>

namespace utility {

namespace {
constexpr std::string_view kAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

std::string GenerateRandomString(uint32_t length) {
  std::string out;
  out.reserve(length);
  std::array<unsigned char, 256> pool{};
  size_t used = pool.size();
  while (out.size() < length) {
    if (used == pool.size()) {
      if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1) {
        std::abort();  // no secure randomness: continuing would hand out guessable nonces
      }
      used = 0;
    }
    const unsigned char byte = pool[used++];
    // 248 = 4 * 62: rejecting the top values keeps every character equally likely.
    if (byte < 248) out.push_back(kAlphabet[byte % kAlphabet.size()]);
  }
  return out;
}

}  // namespace utility
