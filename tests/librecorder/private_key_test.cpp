#include "librecorder/private_key.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using utility::PrivateKey;

struct Free {
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

std::string Text(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

// The public half of a PEM private key, through a DER round trip, so that verification
// uses nothing but the public key.
Owned<EVP_PKEY> PublicKeyOf(const std::string& private_pem) {
  Owned<BIO> in(BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size())));
  Owned<EVP_PKEY> full(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, const_cast<char*>("")));
  if (!full) return nullptr;
  unsigned char* der = nullptr;
  int length = i2d_PUBKEY(full.get(), &der);
  if (length <= 0) return nullptr;
  const unsigned char* p = der;
  Owned<EVP_PKEY> pub(d2i_PUBKEY(nullptr, &p, length));
  OPENSSL_free(der);
  return pub;
}

bool Verify(EVP_PKEY* pub, const std::string& data, const PrivateKey::Signature& signature) {
  Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, pub) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::optional<PrivateKey::Signature> SignText(const PrivateKey& key, const std::string& data) {
  return key.Sign(data.data(), data.size());
}

// A key of another kind or size, in a chosen PEM form, made with OpenSSL directly.
enum class Form { kPkcs8, kPkcs8Encrypted, kTraditional, kTraditionalEncrypted };
std::string Pem(EVP_PKEY* key, Form form, const char* passphrase = "secret") {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  const int length = static_cast<int>(std::strlen(passphrase));
  unsigned char* phrase = reinterpret_cast<unsigned char*>(const_cast<char*>(passphrase));
  int ok = 0;
  switch (form) {
    case Form::kPkcs8:
      ok = PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case Form::kPkcs8Encrypted:
      ok = PEM_write_bio_PKCS8PrivateKey(out.get(), key, EVP_aes_128_cbc(), reinterpret_cast<char*>(phrase), length,
                                         nullptr, nullptr);
      break;
    case Form::kTraditional:
      ok = PEM_write_bio_PrivateKey_traditional(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case Form::kTraditionalEncrypted:
      ok = PEM_write_bio_PrivateKey_traditional(out.get(), key, EVP_aes_256_cbc(), phrase, length, nullptr, nullptr);
      break;
  }
  EXPECT_EQ(ok, 1);
  return Text(out.get());
}

class PrivateKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("private_key_test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void ExpectEmpty(const PrivateKey& key) {
    EXPECT_EQ(key.Size(), 0);
    EXPECT_EQ(key.ToPem(), "");
    EXPECT_FALSE(SignText(key, "data"));
  }

  fs::path dir_;
};

TEST_F(PrivateKeyTest, GeneratedKeySignsVerifiably) {
  PrivateKey key;
  ExpectEmpty(key);
  ASSERT_EQ(key.Generate(), 0);
  EXPECT_EQ(key.Size(), 256);

  const std::string pem = key.ToPem();
  EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u) << "unencrypted PKCS#8";
  Owned<EVP_PKEY> pub = PublicKeyOf(pem);
  ASSERT_TRUE(pub);
  EXPECT_EQ(EVP_PKEY_get_bits(pub.get()), 2048);
  BIGNUM* e = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(pub.get(), "e", &e), 1);
  EXPECT_TRUE(BN_is_word(e, 65537));
  BN_free(e);

  for (const std::string& data : {std::string(), std::string("frame payload"), std::string(100000, 'x')}) {
    auto signature = SignText(key, data);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(Verify(pub.get(), data, *signature));
    EXPECT_FALSE(Verify(pub.get(), data + "!", *signature));
    auto broken = *signature;
    broken[100] ^= 1;
    EXPECT_FALSE(Verify(pub.get(), data, broken));
    EXPECT_EQ(SignText(key, data), signature) << "deterministic";
  }

  // A second key is a different key.
  PrivateKey other;
  ASSERT_EQ(other.Generate(), 0);
  EXPECT_FALSE(Verify(pub.get(), "frame payload", *SignText(other, "frame payload")));
}

TEST_F(PrivateKeyTest, SaveAndLoad) {
  PrivateKey key;
  ASSERT_EQ(key.Generate(), 0);
  const fs::path file = dir_ / "key.pem";
  ASSERT_EQ(key.Save(file, "pass phrase"), 0);

  std::ifstream in(file);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "-----BEGIN ENCRYPTED PRIVATE KEY-----");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";

  PrivateKey loaded;
  ASSERT_EQ(loaded.Load(file, "pass phrase"), 0);
  EXPECT_EQ(loaded.Size(), 256);
  EXPECT_EQ(loaded.ToPem(), key.ToPem());
  EXPECT_EQ(SignText(loaded, "payload"), SignText(key, "payload"));

  // An empty pass phrase is a pass phrase like any other; OpenSSL never prompts for one.
  const fs::path bare = dir_ / "bare.pem";
  ASSERT_EQ(key.Save(bare, ""), 0);
  EXPECT_EQ(loaded.Load(bare, "x"), 2);
  EXPECT_EQ(loaded.Load(bare, ""), 0);
  EXPECT_EQ(loaded.ToPem(), key.ToPem());
  fs::remove(bare);

  // Saving again replaces the file.
  PrivateKey second;
  ASSERT_EQ(second.Generate(), 0);
  ASSERT_EQ(second.Save(file, "other"), 0);
  EXPECT_EQ(loaded.Load(file, "other"), 0);
  EXPECT_EQ(loaded.ToPem(), second.ToPem());
}

TEST_F(PrivateKeyTest, WrongPassPhraseGivesTwoAndAnEmptyKey) {
  PrivateKey key;
  ASSERT_EQ(key.Generate(), 0);
  const fs::path file = dir_ / "key.pem";
  ASSERT_EQ(key.Save(file, "right"), 0);

  for (const char* wrong : {"wrong", "", "righ", "right "}) {
    PrivateKey loaded;
    ASSERT_EQ(loaded.Generate(), 0);  // a key held before is released
    EXPECT_EQ(loaded.Load(file, wrong), 2) << wrong;
    ExpectEmpty(loaded);
  }
  // A pass phrase longer than OpenSSL's buffer is refused, not cut short.
  PrivateKey loaded;
  EXPECT_EQ(loaded.Load(file, "right" + std::string(4096, 'x')), 2);
  EXPECT_EQ(loaded.Load(file, "right"), 0);
}

TEST_F(PrivateKeyTest, LoadFailures) {
  PrivateKey key;
  ASSERT_EQ(key.Generate(), 0);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  };
  Owned<EVP_PKEY> ec(EVP_EC_gen("P-256"));
  ASSERT_TRUE(ec);
  std::string pem = key.ToPem();

  const struct {
    const char* name;
    fs::path path;
    int code;
  } cases[] = {
      {"missing file", dir_ / "missing.pem", 1},
      {"a directory", dir_, 1},
      {"empty file", write("empty.pem", ""), 2},
      {"garbage", write("garbage.pem", "-----BEGIN PRIVATE KEY-----\nnot base64\n-----END PRIVATE KEY-----\n"), 2},
      {"truncated", write("truncated.pem", pem.substr(0, pem.size() / 2)), 2},
      {"an EC key", write("ec.pem", Pem(ec.get(), Form::kPkcs8)), 2},
      {"oversized", write("big.pem", pem + std::string(PrivateKey::kMaxFileSize, '\n')), 2},
  };
  for (const auto& c : cases) {
    PrivateKey loaded;
    ASSERT_EQ(loaded.Generate(), 0);
    EXPECT_EQ(loaded.Load(c.path, "secret"), c.code) << c.name;
    ExpectEmpty(loaded);
  }
}

// Every PEM form of an RSA private key loads, encrypted ones with their pass phrase.
TEST_F(PrivateKeyTest, ReadsEveryPemForm) {
  Owned<EVP_PKEY> rsa(EVP_RSA_gen(2048));
  ASSERT_TRUE(rsa);
  const std::string reference = Pem(rsa.get(), Form::kPkcs8);
  for (Form form : {Form::kPkcs8, Form::kPkcs8Encrypted, Form::kTraditional, Form::kTraditionalEncrypted}) {
    const std::string pem = Pem(rsa.get(), form);
    PrivateKey key;
    EXPECT_EQ(key.FromPem(pem, "secret"), 0) << pem.substr(0, 40);
    EXPECT_EQ(key.ToPem(), reference);
    const bool encrypted = form == Form::kPkcs8Encrypted || form == Form::kTraditionalEncrypted;
    EXPECT_EQ(key.FromPem(pem, "wrong"), encrypted ? 2 : 0);
  }
}

TEST_F(PrivateKeyTest, KeysOfOtherSizesSignNothing) {
  for (unsigned bits : {1024u, 4096u}) {
    Owned<EVP_PKEY> rsa(EVP_RSA_gen(bits));
    ASSERT_TRUE(rsa);
    const fs::path file = dir_ / "other.pem";
    std::ofstream(file) << Pem(rsa.get(), Form::kPkcs8Encrypted);
    PrivateKey key;
    ASSERT_EQ(key.Load(file, "secret"), 0);
    EXPECT_EQ(key.Size(), static_cast<int>(bits / 8));
    EXPECT_FALSE(SignText(key, "payload")) << bits;
  }
}

TEST_F(PrivateKeyTest, SaveFailures) {
  PrivateKey empty;
  EXPECT_EQ(empty.Save(dir_ / "none.pem", "x"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "none.pem"));

  PrivateKey key;
  ASSERT_EQ(key.Generate(), 0);
  EXPECT_EQ(key.Save(dir_ / "no such folder" / "key.pem", "x"), 3);
  // A directory in the way is not replaced.
  fs::create_directory(dir_ / "taken");
  EXPECT_EQ(key.Save(dir_ / "taken", "x"), 3);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(PrivateKeyTest, CopiesAreIndependent) {
  PrivateKey key;
  ASSERT_EQ(key.Generate(), 0);
  const auto signature = SignText(key, "payload");

  PrivateKey copy(key);
  EXPECT_EQ(SignText(copy, "payload"), signature);
  PrivateKey assigned;
  assigned = copy;
  copy.Reset();
  ExpectEmpty(copy);
  EXPECT_EQ(SignText(assigned, "payload"), signature);
  EXPECT_EQ(SignText(key, "payload"), signature);

  PrivateKey& alias = assigned;
  assigned = alias;  // self-assignment keeps the key
  EXPECT_EQ(SignText(assigned, "payload"), signature);
  PrivateKey moved(std::move(assigned));
  ExpectEmpty(assigned);
  EXPECT_EQ(SignText(moved, "payload"), signature);

  PrivateKey from_empty(copy);
  ExpectEmpty(from_empty);
}

TEST_F(PrivateKeyTest, FromPemReplacesTheKey) {
  PrivateKey a, b;
  ASSERT_EQ(a.Generate(), 0);
  ASSERT_EQ(b.Generate(), 0);
  ASSERT_EQ(a.FromPem(b.ToPem(), ""), 0);
  EXPECT_EQ(a.ToPem(), b.ToPem());
  EXPECT_EQ(a.FromPem("no key here", ""), 2);
  ExpectEmpty(a);
}

}  // namespace
