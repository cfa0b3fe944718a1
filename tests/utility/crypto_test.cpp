/*
 * Checks hashing, key derivation and AES-256-CBC against published vectors, then the edge cases of
 * the cipher functions. Md5 returns lower-case hex while Sha256 returns raw bytes, so the helpers
 * convert between hex and bytes for the comparisons. The cipher functions return 0 on success and
 * otherwise a number that tells the failing step: in Encrypt 3, 4 and 5 follow the first, second
 * and third input part, and in Decrypt 3 is the data and 4 the final padding check.
 */
#include "utility/crypto.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Takes two digits at a time; an odd last digit is dropped, and a pair that starts with a non-hex
// character makes std::stoi throw.
std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

std::string ToHex(const uint8_t* data, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    // The high half of the byte goes first: 0x5a becomes "5a".
    out.push_back(kHex[data[i] >> 4]);
    out.push_back(kHex[data[i] & 15]);
  }
  return out;
}

TEST(Md5, KnownAnswers) {
  // RFC 1321 test suite.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utility::Md5(c.in), c.out) << c.in;
    const std::string text = c.in;
    // The pointer and length overload must give the same digest as the string one.
    EXPECT_EQ(utility::Md5(text.data(), text.size()), c.out) << c.in;
  }
}

TEST(Sha256, KnownAnswers) {
  // FIPS 180-2 examples, as raw digests.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    const auto digest = utility::Sha256(c.in);
    EXPECT_EQ(ToHex(digest.data(), digest.size()), c.out) << c.in;
    const std::string text = c.in;
    EXPECT_EQ(utility::Sha256(text.data(), text.size()), digest) << c.in;
  }
}

// The key is a plain SHA-256 of the password, so it depends on nothing else and the same password
// gives the same key each time. An empty password is accepted too.
TEST(DeriveKey, IsSha256OfPassword) {
  const auto derived = utility::DeriveKey("correct horse");
  EXPECT_EQ(derived.error, 0);
  EXPECT_EQ(derived.key, utility::Sha256("correct horse"));
  EXPECT_EQ(utility::DeriveKey("correct horse").key, derived.key);
  EXPECT_EQ(utility::DeriveKey("").key, utility::Sha256(""));
}

// Holds the key, IV, plain text and cipher text of one published vector. The plain text is exactly
// four blocks, which makes the added padding block easy to see.
class Aes : public ::testing::Test {
 protected:
  // NIST SP 800-38A, F.2.5 CBC-AES256.Encrypt.
  const std::vector<uint8_t> key_ =
      FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const std::vector<uint8_t> iv_ = FromHex("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> plain_ = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string cipher_hex_ =
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

  // Encrypts a single part; the second and third are null with length 0 and add nothing.
  int Encrypt(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    return utility::Encrypt(key_.data(), iv_.data(), data.data(), data.size(), nullptr, 0,
                            nullptr, 0, out);
  }
};

TEST_F(Aes, NistVectorThenPaddingBlock) {
  std::vector<uint8_t> cipher;
  ASSERT_EQ(Encrypt(plain_, cipher), 0);
  // The four NIST blocks, then the block that carries the sixteen bytes of padding.
  ASSERT_EQ(cipher.size(), 80u);
  // Only the first 64 bytes can be compared with the vector, which is defined without padding.
  EXPECT_EQ(ToHex(cipher.data(), 64), cipher_hex_);

  std::vector<uint8_t> plain;
  ASSERT_EQ(utility::Decrypt(key_.data(), iv_.data(), cipher.data(), cipher.size(), plain), 0);
  EXPECT_EQ(plain, plain_);
}

TEST_F(Aes, SizesFollowPadding) {
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 1000u}) {
    const std::vector<uint8_t> data(size, 0x5a);
    std::vector<uint8_t> cipher;
    ASSERT_EQ(Encrypt(data, cipher), 0) << size;
    // Padding adds 1 to 16 bytes, never 0: 15 bytes give 16, 16 give 32 and 1000 give 1008.
    EXPECT_EQ(cipher.size(), (size / 16 + 1) * 16) << size;
    std::vector<uint8_t> plain{1, 2, 3};  // leftovers of a reused vector must not survive
    ASSERT_EQ(utility::Decrypt(key_.data(), iv_.data(), cipher.data(), cipher.size(), plain), 0);
    EXPECT_EQ(plain, data) << size;
  }
}

// The parts are 27, 6 and 46 bytes long, so the joins at 27 and 33 fall inside a block. The cipher
// has to carry the partial block across calls for the 79 bytes to match the joined text.
TEST_F(Aes, ThreePartsEqualTheJoinedInput) {
  const std::string a = "first part, not block sized";
  const std::string b = "second";
  const std::string c = "and a third one that spans more than one block";
  std::vector<uint8_t> joined_cipher;
  const std::string joined = a + b + c;
  ASSERT_EQ(Encrypt(std::vector<uint8_t>(joined.begin(), joined.end()), joined_cipher), 0);

  std::vector<uint8_t> parts_cipher;
  ASSERT_EQ(utility::Encrypt(key_.data(), iv_.data(), a.data(), a.size(), b.data(), b.size(),
                             c.data(), c.size(), parts_cipher),
            0);
  EXPECT_EQ(parts_cipher, joined_cipher);

  // A null pointer skips its part whatever its length says.
  const std::string ac = a + c;
  std::vector<uint8_t> ac_cipher;
  ASSERT_EQ(Encrypt(std::vector<uint8_t>(ac.begin(), ac.end()), ac_cipher), 0);
  ASSERT_EQ(utility::Encrypt(key_.data(), iv_.data(), a.data(), a.size(), nullptr, 12345,
                             c.data(), c.size(), parts_cipher),
            0);
  EXPECT_EQ(parts_cipher, ac_cipher);
}

// Decrypt can only tell a bad input by its last block. In the 64-byte case the plain text ends in
// 0x10, which claims sixteen padding bytes, but the bytes before it are not all 0x10, so the check
// fails.
TEST_F(Aes, DecryptFailures) {
  std::vector<uint8_t> cipher;
  ASSERT_EQ(Encrypt(plain_, cipher), 0);
  std::vector<uint8_t> wrong_key = key_;
  // Flipping one key bit scrambles the decrypted blocks, the padding included. The inputs are
  // fixed, so the outcome is the same in each run.
  wrong_key[0] ^= 1;
  std::vector<uint8_t> out;
  EXPECT_EQ(utility::Decrypt(wrong_key.data(), iv_.data(), cipher.data(), cipher.size(), out), 4);
  // Not a whole number of blocks, and no block at all.
  EXPECT_EQ(utility::Decrypt(key_.data(), iv_.data(), cipher.data(), 70, out), 4);
  // Zero bytes is not an empty message: even that encrypts to one block of padding.
  EXPECT_EQ(utility::Decrypt(key_.data(), iv_.data(), cipher.data(), 0, out), 4);
  // The NIST cipher text alone ends without a padding block.
  EXPECT_EQ(utility::Decrypt(key_.data(), iv_.data(), cipher.data(), 64, out), 4);
}

TEST_F(Aes, LengthsBeyondIntFailAtTheirPartBeforeReading) {
  // The pointers cover one byte only: a call that read them would fault under ASan.
  const uint8_t byte = 0;
  std::vector<uint8_t> out;
  const uint32_t big = INT_MAX;
  // INT_MAX is a valid int, but the padded output would not fit in one, so the first part is
  // refused.
  EXPECT_EQ(utility::Encrypt(key_.data(), iv_.data(), &byte, big, nullptr, 0, nullptr, 0, out), 3);
  // The limit applies to the sum: 2^30 passes alone, but two such parts make 2^31, one more than
  // INT_MAX, so the second part fails.
  EXPECT_EQ(utility::Encrypt(key_.data(), iv_.data(), &byte, 1u << 30, &byte, 1u << 30, nullptr, 0,
                             out),
            4);
  // The first two parts add up to 1,610,612,736, which still fits, so the failure moves to the
  // third.
  EXPECT_EQ(utility::Encrypt(key_.data(), iv_.data(), &byte, 1u << 29, &byte, 1u << 30, &byte,
                             UINT32_MAX, out),
            5);
  // A null first part with a non-zero length is an error, unlike a null second part, which is
  // skipped.
  EXPECT_EQ(utility::Encrypt(key_.data(), iv_.data(), nullptr, 5, nullptr, 0, nullptr, 0, out), 3);
  EXPECT_EQ(utility::Decrypt(key_.data(), iv_.data(), &byte, UINT32_MAX, out), 3);
}

// The statement runs in a child process, so the abort and the raised error do not touch the other
// tests. The text is matched against what the child prints to stderr.
TEST(OpenSslErrorHandlerDeathTest, PrintsTheQueueAndAborts) {
  EXPECT_DEATH(
      {
        ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
        utility::OpenSslErrorHandler();
      },
      "bad decrypt");
}

}  // namespace
