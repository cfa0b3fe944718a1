/*
 * Wraps libcrypto's digests and AES-256-CBC so that callers see no OpenSSL types. Encrypt and
 * Decrypt share a shape: set up a context, check the lengths against int, size the output for the
 * worst case, then update, finish and trim to the bytes produced. DeriveKey yields a key of the
 * length those two expect. Failures come back as a result code or as an empty or all-zero digest.
 */
#include "utility/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace utility {

namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

constexpr int kBlock = 16;

}  // namespace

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
    // High half first, so byte 0x3f becomes "3f".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

std::array<uint8_t, 32> Sha256(std::string_view text) { return Sha256(text.data(), text.size()); }

std::array<uint8_t, 32> Sha256(const void* data, uint64_t length) {
  std::array<uint8_t, 32> digest{};
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data, static_cast<size_t>(length)) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1) {
    return {};
  }
  return digest;
}

int Encrypt(const uint8_t* key, const uint8_t* iv, const void* first, uint32_t first_length,
            const void* second, uint32_t second_length, const void* third, uint32_t third_length,
            std::vector<uint8_t>& out) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return 1;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1) return 2;

  // EVP counts in int: every part and the padded total must fit one, or the part that
  // would overflow it fails before anything is read.
  const struct {
    const void* data;
    uint32_t length;
    int failure;
  } parts[] = {{first, first_length, 3}, {second, second_length, 4}, {third, third_length, 5}};
  // The padding adds at most 16 bytes. The sum is 64-bit, so three 32-bit lengths can't wrap it
  // before the check.
  uint64_t total = kBlock + 1;
  for (const auto& part : parts) {
    // Failure 3 marks the first part: it may be null with length 0, but null with a length is an
    // error, whereas a null second or third part is skipped whatever its length.
    if (part.data == nullptr && part.failure != 3) continue;
    if (part.data == nullptr && part.length != 0) return part.failure;
    total += part.length;
    if (total > INT_MAX) return part.failure;
  }

  out.resize(total);
  int written = 0;
  for (const auto& part : parts) {
    if (part.data == nullptr) continue;
    int produced = 0;
    // Update emits whole blocks and carries the rest into the next part: parts of 10 and 10 bytes
    // produce 0, then 16, and the final step the last 16. `written` places each output behind the
    // previous one.
    if (EVP_EncryptUpdate(ctx.get(), out.data() + written, &produced,
                          static_cast<const unsigned char*>(part.data),
                          static_cast<int>(part.length)) != 1) {
      return part.failure;
    }
    written += produced;
  }
  int produced = 0;
  // Padding is added even after a full block, so 32 bytes in give 48 out.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &produced) != 1) return 6;
  out.resize(static_cast<size_t>(written + produced));
  return 0;
}

int Decrypt(const uint8_t* key, const uint8_t* iv, const void* data, uint32_t length,
            std::vector<uint8_t>& out) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return 1;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1) return 2;
  // The limit keeps the input plus one extra block within an int.
  if (length > static_cast<uint32_t>(INT_MAX - kBlock) || (data == nullptr && length != 0)) {
    return 3;
  }
  // EVP may write up to one block more than the input before the final step strips the
  // padding, so the buffer has that block of room.
  out.resize(static_cast<size_t>(length) + kBlock);
  int written = 0;
  if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, static_cast<const unsigned char*>(data),
                        static_cast<int>(length)) != 1) {
    return 3;
  }
  int produced = 0;
  // The padding is checked only here, so the bytes already in `out` are no result until this
  // succeeds.
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &produced) != 1) return 4;
  out.resize(static_cast<size_t>(written + produced));
  return 0;
}

DerivedKey DeriveKey(std::string_view password) {
  DerivedKey result;
  // EVP_BytesToKey derives an IV as well, which is dropped; Encrypt and Decrypt take theirs from
  // the caller.
  unsigned char iv[EVP_MAX_IV_LENGTH];
  if (password.size() > INT_MAX ||
      EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), nullptr,
                     reinterpret_cast<const unsigned char*>(password.data()),
                     static_cast<int>(password.size()), 1, result.key.data(), iv) == 0) {
    return {1, {}};
  }
  return result;
}

void OpenSslErrorHandler() {
  ERR_print_errors_fp(stderr);
  std::abort();
}

}  // namespace utility
