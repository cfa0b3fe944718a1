#pragma once
// Hashing, cipher and encoding helpers over OpenSSL's libcrypto (EVP interfaces only).

#include <cstdint>
#include <string>
#include <string_view>

namespace utility {

// MD5 digest as 32 lower-case hexadecimal characters.
std::string Md5(std::string_view text);
std::string Md5(const void* data, uint64_t length);

}  // namespace utility
