// The digests against values worked out apart from the code under test: MD5 of the joined
// bytes, written here as md5sum printed them.
#include "client/authentication_digests.h"

#include <string>

#include <gtest/gtest.h>

namespace quarvex {
namespace {

TEST(AuthenticationDigests, KnownAnswers) {
  const struct {
    const char* what;
    std::string actual;
    const char* expected;
  } cases[] = {
      // md5(":quarvex:"): the nine bytes of the realm alone.
      {"empty user and password", AuthenticationDigest("", ""), "be0fecb0dab69738e4ec03cc8024e9e6"},
      // md5("alice:quarvex:secret")
      {"user and password", AuthenticationDigest("alice", "secret"), "96144d98b5b3680612adb51ae32a48b1"},
      // md5(":::"): the three separators, the last one included.
      {"three empty texts", AuthenticationResponseDigestFromHash("", "", ""), "e441fcf4a7686817fe868bf38a5c2c07"},
      // md5("96144d98b5b3680612adb51ae32a48b1:n0nce:c1ient:")
      {"response", AuthenticationResponseDigest("alice", "secret", "n0nce", "c1ient"),
       "8ca23d9fcbd6cee59e90f1e3a6f18f7b"},
      // md5("663091cea753f964521c0dc95e98c17a:c:d:"), 663091... being md5("a:quarvex:b")
      {"response of a, b, c, d", AuthenticationResponseDigest("a", "b", "c", "d"), "a70299fe64661e611e85e32aff7d3e7b"},
      // The digest is taken byte for byte: upper case is another input.
      {"upper-case digest",
       AuthenticationResponseDigestFromHash("96144D98B5B3680612ADB51AE32A48B1", "n0nce", "c1ient"),
       "b06664b4a90165e37f10449e7a3efca2"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(AuthenticationDigests, FromHashOfTheDigestIsTheDirectForm) {
  const struct {
    const char* user;
    const char* password;
    const char* text1;
    const char* text2;
  } cases[] = {
      {"a", "b", "c", "d"},
      {"", "", "", ""},
      {"user:with:colons", "p\xc3\xa4ss", "nonce", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AuthenticationResponseDigestFromHash(AuthenticationDigest(c.user, c.password), c.text1, c.text2),
              AuthenticationResponseDigest(c.user, c.password, c.text1, c.text2))
        << c.user;
  }
}

}  // namespace
}  // namespace quarvex
