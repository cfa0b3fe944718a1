/*
 * Holds one RSA key as an owned EVP_PKEY pointer, null when empty, and does the key's making, PEM
 * input and output, and signing on it. Generate, Load and FromPem drop the key in hand first and
 * set the pointer only after their last check, so a failure leaves the object empty. Load ends in
 * FromPem, and Save encrypts into memory before it touches the disk. Sign only reads the key, so
 * repeated calls need no reloading.
 */
#include "librecorder/private_key.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace utility {
namespace {

namespace fs = std::filesystem;

// 2048 bits are 256 bytes, the kSignatureSize that Sign insists on; a generated key of another
// length could not sign.
constexpr int kBits = 2048;
constexpr unsigned long kExponent = 65537;

struct Free {
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Leaves nothing of a failed step in the thread's error queue, where a later, unrelated
// OpenSSL call would find it.
int Fail(int code) {
  ERR_clear_error();
  return code;
}

std::nullopt_t NoSignature() {
  ERR_clear_error();
  return std::nullopt;
}

// Hands OpenSSL the caller's pass phrase, so that it never prompts on a terminal.
int PassphraseCallback(char* buffer, int size, int, void* user) {
  const std::string& passphrase = *static_cast<const std::string*>(user);
  // A pass phrase longer than OpenSSL's buffer is refused, not cut short: -1 makes the PEM call
  // fail. No terminator is written, since the returned length bounds the phrase.
  if (size < 0 || passphrase.size() > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, passphrase.data(), passphrase.size());
  return static_cast<int>(passphrase.size());
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the text is copied out before the caller frees
  // the BIO.
  long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

}  // namespace

PrivateKey::~PrivateKey() { Reset(); }

PrivateKey::PrivateKey(const PrivateKey& other) {
  // The duplicate is a key of its own, so both destructors can free theirs; an empty source leaves
  // key_ at its initial null.
  if (other.key_) key_ = EVP_PKEY_dup(other.key_);
  if (!key_) ERR_clear_error();
}

PrivateKey& PrivateKey::operator=(const PrivateKey& other) {
  if (this != &other) {
    // The duplicate is made before the old key goes, but a failed duplication is still moved in:
    // the target is then empty and does not keep its old key.
    PrivateKey copy(other);
    *this = std::move(copy);
  }
  return *this;
}

PrivateKey::PrivateKey(PrivateKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

PrivateKey& PrivateKey::operator=(PrivateKey&& other) noexcept {
  if (this != &other) {
    // Self-assignment is skipped because Reset would free the very key about to be taken over.
    Reset();
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

void PrivateKey::Reset() {
  EVP_PKEY_free(key_);
  key_ = nullptr;
}

int PrivateKey::Size() const { return key_ ? EVP_PKEY_get_size(key_) : 0; }

int PrivateKey::Generate() {
  Reset();
  Owned<BIGNUM> exponent(BN_new());
  if (!exponent || BN_set_word(exponent.get(), kExponent) != 1) return Fail(1);
  Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!context) return Fail(2);
  if (EVP_PKEY_keygen_init(context.get()) <= 0) return Fail(3);
  if (EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) <= 0) return Fail(1);
  if (EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kBits) <= 0) return Fail(3);
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_generate(context.get(), &key) <= 0) return Fail(3);
  key_ = key;
  return 0;
}

int PrivateKey::Load(const fs::path& path, const std::string& passphrase) {
  Reset();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 1;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 1;
  // One byte above the limit is asked for, so the size need not be queried: a file of 1048576
  // bytes passes, one of 1048577 or more fills the buffer and gives 2.
  std::string text(static_cast<size_t>(kMaxFileSize) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return 1;
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxFileSize) return 2;
  return FromPem(text, passphrase);
}

int PrivateKey::FromPem(const std::string& pem, const std::string& passphrase) {
  Reset();
  if (pem.size() > static_cast<size_t>(INT_MAX)) return 2;
  Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return Fail(2);
  // The callback only reads the pass phrase.
  Owned<EVP_PKEY> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, PassphraseCallback, const_cast<std::string*>(&passphrase)));
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) return Fail(2);
  key_ = key.release();
  return 0;
}

std::string PrivateKey::ToPem() const {
  if (!key_) return {};
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    ERR_clear_error();
    return {};
  }
  return BioText(bio.get());
}

int PrivateKey::Save(const fs::path& path, const std::string& passphrase) const {
  if (!key_) return 1;
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key_, EVP_aes_256_cbc(), nullptr, 0, PassphraseCallback,
                                            const_cast<std::string*>(&passphrase)) != 1) {
    return Fail(4);
  }
  const std::string text = BioText(bio.get());
  if (text.empty()) return 4;

  // Written beside the target and renamed over it, so that a failed save never destroys
  // the key saved before; readable by the owner alone from its creation on.
  const std::string target = path.string();
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    unsigned char salt[8];
    if (RAND_bytes(salt, sizeof salt) != 1) return Fail(3);
    char suffix[2 * sizeof salt + 1];
    // Eight random bytes become 16 hex digits: byte i lands at offset 2 * i, and its terminator is
    // overwritten by the next pair, the last one ending the string.
    for (size_t i = 0; i < sizeof salt; ++i) std::snprintf(suffix + 2 * i, 3, "%02x", salt[i]);
    temporary = target + ".tmp-" + suffix;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only a name already taken earns another try with fresh bytes.
    if (fd < 0 && errno != EEXIST) return 3;
  }
  if (fd < 0) return 3;
  bool written = true;
  for (size_t at = 0; written && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    // A write may take part of the text, so `at` moves by what was taken. An interrupted call
    // repeats from the same offset; a return of 0 or another error ends the loop as a failure.
    if (n > 0) at += static_cast<size_t>(n);
    else written = n < 0 && errno == EINTR;
  }
  // The key reaches the disk before the rename makes it the file.
  written = written && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  written = ::close(fd) == 0 && written;
  if (!written) {
    ::unlink(temporary.c_str());
    return 4;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return 3;
  }
  return 0;
}

std::optional<PrivateKey::Signature> PrivateKey::Sign(const void* data, uint64_t length) const {
  // A key of another size cannot make the signature the store has room for.
  if (!key_ || EVP_PKEY_get_size(key_) != kSignatureSize) return std::nullopt;
  Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_) != 1 ||
      EVP_DigestSignUpdate(context.get(), data, static_cast<size_t>(length)) != 1) {
    return NoSignature();
  }
  size_t size = 0;
  // A null buffer only asks for the size; the second call signs, reading `size` as the room it has
  // and setting it to the length made, so both results are checked.
  if (EVP_DigestSignFinal(context.get(), nullptr, &size) != 1 || size != kSignatureSize) {
    return NoSignature();
  }
  std::vector<uint8_t> buffer(size);
  if (EVP_DigestSignFinal(context.get(), buffer.data(), &size) != 1 || size != kSignatureSize) {
    return NoSignature();
  }
  Signature signature;
  std::memcpy(signature.data(), buffer.data(), kSignatureSize);
  return signature;
}

}  // namespace utility
