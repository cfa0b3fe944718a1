#pragma once
// The RSA private key with which a track signs the frames it writes: RSASSA-PKCS1-v1_5
// signatures of 256 bytes over SHA-256 digests. Also makes, loads and saves keys.
// Everything is done by OpenSSL's libcrypto through its generic key (EVP) interfaces.

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace utility {

class PrivateKey {
 public:
  static constexpr int kSignatureSize = 256;
  using Signature = std::array<uint8_t, kSignatureSize>;
  // A PEM key file is a few kilobytes; anything far larger is not one.
  static constexpr uintmax_t kMaxFileSize = 1 << 20;

  PrivateKey() = default;
  ~PrivateKey();
  // A copy duplicates the key; a copy that fails is empty.
  PrivateKey(const PrivateKey& other);
  PrivateKey& operator=(const PrivateKey& other);
  PrivateKey(PrivateKey&& other) noexcept;
  PrivateKey& operator=(PrivateKey&& other) noexcept;

  void Reset();
  // Modulus size in bytes; 0 without a key.
  int Size() const;

  // A new 2048-bit key with exponent 65537. 0 success; 1 the exponent cannot be set,
  // 2 no key context, 3 generation failed. On failure the key is empty.
  int Generate();
  // A PEM RSA private key (PKCS#1 or PKCS#8, encrypted or not) from a file. 0 success;
  // 1 the file cannot be opened, 2 not a readable RSA private key or a wrong pass phrase.
  // On failure the key is empty.
  int Load(const std::filesystem::path& path, const std::string& passphrase);
  // The same from text in memory (codes 0 and 2).
  int FromPem(const std::string& pem, const std::string& passphrase);
  // Unencrypted PKCS#8 PEM; empty without a key or when writing fails.
  std::string ToPem() const;
  // PKCS#8 PEM encrypted with AES-256-CBC under the pass phrase, replacing the file.
  // 0 success; 1 no key, 3 the file cannot be created, 4 writing the key failed.
  int Save(const std::filesystem::path& path, const std::string& passphrase) const;

  // Nothing without a key, on any failure, or when the key does not make 256-byte signatures.
  std::optional<Signature> Sign(const void* data, uint64_t length) const;

 private:
  EVP_PKEY* key_ = nullptr;
};

}  // namespace utility
