#include "utility/crypto.h"

#include <openssl/evp.h>

namespace utility {

std::string Md5(std::string_view text) { return Md5(text.data(), text.size()); }

std::string Md5(const void* data, uint64_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data, static_cast<size_t>(length), digest, &size, EVP_md5(), nullptr) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

}  // namespace utility
