#pragma once
// Hashing, cipher and key helpers over OpenSSL's libcrypto (EVP interfaces only).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utility {

// MD5 digest as 32 lower-case hexadecimal characters.
std::string Md5(std::string_view text);
std::string Md5(const void* data, uint64_t length);

// Raw 32-byte SHA-256 digest (all zero if libcrypto fails).
std::array<uint8_t, 32> Sha256(std::string_view text);
std::array<uint8_t, 32> Sha256(const void* data, uint64_t length);

// AES-256-CBC with PKCS#7 padding; key 32 bytes, IV 16 bytes. The parts form one cipher
// stream; a null second or third pointer skips that part. Results: 0 ok, 1 no cipher
// context, 2 initialisation failed, 3/4/5 encrypting the first/second/third part failed
// (also when the parts together would not fit an int), 6 finishing failed.
int Encrypt(const uint8_t* key, const uint8_t* iv, const void* first, uint32_t first_length,
            const void* second, uint32_t second_length, const void* third, uint32_t third_length,
            std::vector<uint8_t>& out);

// Results: 0 ok, 1 no cipher context, 2 initialisation failed, 3 decryption failed,
// 4 finishing failed (wrong key, wrong IV or damaged data showing as bad padding).
int Decrypt(const uint8_t* key, const uint8_t* iv, const void* data, uint32_t length,
            std::vector<uint8_t>& out);

struct DerivedKey {
  int32_t error = 0;  // 0 ok, 1 failed (key then all zero)
  std::array<uint8_t, 32> key{};
};

// AES-256 key from a password: EVP_BytesToKey with SHA-256, no salt, one iteration, which
// makes the key the SHA-256 digest of the password.
DerivedKey DeriveKey(std::string_view password);

// Prints OpenSSL's pending error queue to standard error and aborts.
[[noreturn]] void OpenSslErrorHandler();

}  // namespace utility
