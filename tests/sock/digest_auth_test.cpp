/*
 * Checks how a Digest challenge is read from proxy header fields, and the exact text of the answer
 * and of the CONNECT request that carries it. The parsing tests are tables of raw fields, passed
 * through Parse except where a list of fields goes in directly. The answer tests work out the
 * expected response with utility::Md5 from the plain values and then compare the whole string, so
 * order and quoting count too. The backslash test joins both halves: it parses a challenge and
 * answers it.
 */
#include "sock/digest_auth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "utility/crypto.h"

namespace {

using namespace std::string_view_literals;

// The field in a block of its own size, as a parser's buffer may end right after it: a read past
// its end shows under AddressSanitizer instead of meeting a literal's terminator.
std::optional<sock::DigestChallenge> Parse(std::string_view value) {
  // Exactly as long as the field, with no terminator, so the length must travel with the pointer.
  // An empty field gives a zero-length array, which new allows.
  const std::unique_ptr<char[]> copy(new char[value.size()]);
  std::copy(value.begin(), value.end(), copy.get());
  // The buffer is freed on return while the tests go on to read the result, so the challenge must
  // own its strings and not point into the field.
  return sock::ParseDigestChallenge({std::string_view(copy.get(), value.size())});
}

// Scheme, parameter names and the stale value match in any case, and values may be quoted or bare.
// Realm and nonce may be empty but must be present, and of two realms the first one counts.
TEST(DigestChallenge, Accepted) {
  const struct {
    const char* header;
    const char* realm;
    const char* nonce;
    const char* opaque;  // nullptr: none
    bool stale;
  } cases[] = {
      {R"(Digest realm="r", nonce="n", qop="auth")", "r", "n", nullptr, false},
      {R"(DIGEST Realm="r", NONCE="n", QoP=auth, stale=false)", "r", "n", nullptr, false},
      {R"(Digest realm="a, b", qop="auth,auth-int", nonce="n", opaque="o")", "a, b", "n", "o", false},
      {R"(Digest realm="r", qop="auth-int, auth", nonce="n", algorithm=MD5)", "r", "n", nullptr, false},
      {R"(Digest realm="", nonce="", qop="auth", domain="/x")", "", "", nullptr, false},
      {R"(Digest realm="first", realm="second", nonce="n", qop="auth")", "first", "n", nullptr, false},
      {R"(Digest realm="r", nonce="n2", qop="auth", stale=true)", "r", "n2", nullptr, true},
      {R"(Digest realm="r", nonce="n2", qop="auth", Stale="TRUE")", "r", "n2", nullptr, true},
      {R"(Digest realm="r", nonce="n2", qop="auth", stale=yes)", "r", "n2", nullptr, false},
      // Optional blanks around "=" (RFC 7235).
      {R"(Digest realm = "r" , nonce= n ,qop ="auth",opaque  =  o)", "r", "n", "o", false},
      {"Digest realm\t=\t\"r\"\t,\tnonce\t=n, qop=\tauth", "r", "n", nullptr, false},
  };
  for (const auto& c : cases) {
    const auto challenge = Parse(c.header);
    ASSERT_TRUE(challenge) << c.header;
    EXPECT_EQ(challenge->realm, c.realm);
    EXPECT_EQ(challenge->nonce, c.nonce);
    // The result holds the chosen method and not the offered list: "auth-int, auth" also comes out
    // as auth.
    EXPECT_EQ(challenge->qop, "auth");
    // An unknown value such as stale=yes reads as false and does not refuse the challenge.
    EXPECT_EQ(challenge->stale, c.stale) << c.header;
    EXPECT_EQ(challenge->opaque.has_value(), c.opaque != nullptr);
    if (c.opaque) {
      EXPECT_EQ(*challenge->opaque, c.opaque);
    }
  }
}

// A challenge is refused when realm, nonce or qop is missing, when qop does not offer auth in
// lower case, or when the algorithm is not MD5. A quote, CR, LF or NUL inside a value refuses it
// too, as does a missing closing quote.
TEST(DigestChallenge, Refused) {
  // Views, since some fields hold a NUL: the sv suffix keeps the bytes after it, where a plain
  // pointer would end the field there.
  const std::string_view cases[] = {
      R"(Basic realm="r")",
      R"(Digest nonce="n", qop="auth")",
      R"(Digest realm="r", qop="auth")",
      R"(Digest realm="r", nonce="n")",
      R"(Digest realm="r", nonce="n", qop="auth-int")",
      R"(Digest realm="r", nonce="n", qop="Auth")",
      R"(Digest realm="r", nonce="n", qop="auth", algorithm=MD5-sess)",
      R"(Digest realm="r", nonce="n", qop="auth", algorithm=SHA-256)",
      R"(Digest realm="a\"b", nonce="n", qop="auth")",
      R"(Digest realm="r", nonce=a"b, qop="auth")",
      R"(Digest realm="r", nonce="n", qop="auth", opaque="x\"y")",
      "Digest realm=\"r\rx\", nonce=\"n\", qop=\"auth\"",
      "Digest realm=\"r\", nonce=\"n\nx\", qop=\"auth\"",
      "Digest realm=\"r\0x\", nonce=\"n\", qop=\"auth\""sv,
      "Digest realm=\"r\", nonce=n\0x, qop=\"auth\""sv,
      // A field that ends inside a quoted value, after a backslash.
      R"(Digest realm="r", nonce="n", qop="auth", opaque="o\)",
      R"(Digest realm="r\)",
      R"(Digest realm="r, nonce="n", qop="auth)",
      R"(Digest realm)",
      "Digest",
      "",
  };
  for (const std::string_view header : cases) EXPECT_FALSE(Parse(header)) << header;
}

TEST(DigestChallenge, TakesTheFirstDigestAmongSeveralHeaders) {
  const auto challenge = sock::ParseDigestChallenge(
      {R"(Basic realm="b")", R"(Digest realm="d", nonce="n", qop="auth")"});
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->realm, "d");
  EXPECT_FALSE(sock::ParseDigestChallenge({}));
}

// One field may carry several challenges (RFC 7235), as a proxy sends them or as an
// intermediary folds several fields into one: the Digest one is found among them, before or
// after other schemes, whose parameters are not taken for its own.
TEST(DigestChallenge, TakesTheDigestChallengeOfAList) {
  // Two rows show where one challenge ends. With SHA-256 on the first Digest, the parser moves on
  // and returns d2 and n2; with Basic nonce="n" after a Digest that lacks a nonce, the nonce
  // belongs to Basic and the field is refused.
  const struct {
    const char* field;
    const char* realm;  // nullptr: refused
    const char* nonce;
  } cases[] = {
      {R"(Basic realm="b", Digest realm="d", nonce="n", qop="auth")", "d", "n"},
      {R"(Basic realm="a\"b", Digest realm="d", nonce="n", qop="auth")", "d", "n"},
      {R"(Digest realm="d", nonce="n", qop="auth", Basic realm="b")", "d", "n"},
      {R"(Basic realm="b", charset="UTF-8", Digest realm="d", nonce="n", qop="auth", Negotiate)", "d", "n"},
      {R"(Negotiate, NTLM, Digest nonce="n", realm="d", qop="auth", algorithm=MD5)", "d", "n"},
      {R"(Negotiate YIIFyQYGKwYBBQUCoIIFvTCCBbmgMDAuBgkqhkiC9xIBAgIGCSqGSIb3EgECAgYKKwYBBAGCNwICHgYKKwYB==, Digest realm="d", nonce="n", qop="auth")", "d", "n"},
      {R"(Basic realm="b",Digest realm="d",nonce="n",qop="auth")", "d", "n"},
      {R"(Basic realm = "b" , Digest realm = "d" , nonce = "n" , qop = auth , Negotiate)", "d", "n"},
      {R"(Negotiate, Digest realm ="d", nonce= n, qop ="auth", Basic realm= "b")", "d", "n"},
      {R"(Digest realm="d1", nonce="n1", qop="auth", algorithm=SHA-256, Digest realm="d2", nonce="n2", qop="auth")", "d2", "n2"},
      {R"(Digest realm="d", qop="auth", Basic nonce="n")", nullptr, nullptr},
      {R"(Basic realm="b", nonce="n", qop="auth")", nullptr, nullptr},
      {R"(Basic realm="b", NTLM)", nullptr, nullptr},
      {R"(Basic realm="b, Digest realm="d", nonce="n", qop="auth")", nullptr, nullptr},
      {R"(realm="d", Digest nonce="n", qop="auth")", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto challenge = Parse(c.field);
    if (c.realm == nullptr) {
      EXPECT_FALSE(challenge) << c.field;
      continue;
    }
    ASSERT_TRUE(challenge) << c.field;
    EXPECT_EQ(challenge->realm, c.realm) << c.field;
    EXPECT_EQ(challenge->nonce, c.nonce) << c.field;
    EXPECT_EQ(challenge->qop, "auth");
  }
}

TEST(DigestAuthorization, Rfc2617Answer) {
  const sock::DigestChallenge challenge{"testrealm", "dcd98b", "auth", std::nullopt};
  const std::string value =
      sock::DigestAuthorization(challenge, "Mufasa", "Circle", "example.com:443", "0a4f113b");
  // HA1 hashes user:realm:password and HA2 hashes method:uri; the response joins them with nonce,
  // count, client nonce and qop.
  const std::string ha1 = utility::Md5("Mufasa:testrealm:Circle");
  const std::string ha2 = utility::Md5("CONNECT:example.com:443");
  const std::string response =
      utility::Md5(ha1 + ":dcd98b:00000001:0a4f113b:auth:" + ha2);
  EXPECT_EQ(value, "Digest realm=\"testrealm\", qop=auth, nonce=\"dcd98b\", response=\"" +
                       response +
                       "\", username=\"Mufasa\", uri=\"example.com:443\", nc=00000001, "
                       "cnonce=\"0a4f113b\"");
  // Opaque is only echoed: it is appended last and leaves the response unchanged.
  sock::DigestChallenge with_opaque = challenge;
  with_opaque.opaque = "5ccc";
  EXPECT_EQ(sock::DigestAuthorization(with_opaque, "Mufasa", "Circle", "example.com:443",
                                      "0a4f113b"),
            value + ", opaque=\"5ccc\"");
}

// A backslash reaches the challenge unescaped and goes back escaped: the proxy then reads the
// same realm, nonce and user name that were hashed.
TEST(DigestAuthorization, BackslashesGoBackEscaped) {
  // A raw string, so the realm arrives with two backslashes, which unescape to one; in the nonce,
  // the escape of a plain letter leaves just ab.
  const auto challenge = Parse(R"(Digest realm="corp\\proxy", nonce="a\b", qop="auth", opaque="o\\")");
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->realm, "corp\\proxy");
  EXPECT_EQ(challenge->nonce, "ab");
  EXPECT_EQ(*challenge->opaque, "o\\");
  const std::string value = sock::DigestAuthorization(*challenge, "DOMAIN\\user", "pw", "h:1", "c");
  const std::string ha1 = utility::Md5("DOMAIN\\user:corp\\proxy:pw");
  const std::string ha2 = utility::Md5("CONNECT:h:1");
  const std::string response = utility::Md5(ha1 + ":ab:00000001:c:auth:" + ha2);
  EXPECT_EQ(value, R"(Digest realm="corp\\proxy", qop=auth, nonce="ab", response=")" + response +
                       R"(", username="DOMAIN\\user", uri="h:1", nc=00000001, cnonce="c", opaque="o\\")");
}

TEST(ConnectRequest, ExactBytes) {
  // An empty authorization leaves the Proxy-Authorization line out.
  EXPECT_EQ(sock::ConnectRequest("server", 9854, "proxy", 3128, ""),
            "CONNECT server:9854 HTTP/1.1\r\nHost: proxy:3128\r\n\r\n");
  // An IPv6 address gets brackets in both the request line and Host, so its colons are not taken
  // for the one before the port.
  EXPECT_EQ(sock::ConnectRequest("::1", 80, "fe80::1", 8080, "Digest x"),
            "CONNECT [::1]:80 HTTP/1.1\r\nHost: [fe80::1]:8080\r\n"
            "Proxy-Authorization: Digest x\r\n\r\n");
}

TEST(HasUnsafeHeaderChar, ControlCharactersAndQuotes) {
  EXPECT_FALSE(sock::HasUnsafeHeaderChar("host.example"));
  // The length 3 keeps the b after the NUL; without it the view would stop at a and hold no bad
  // character.
  for (std::string_view bad : {std::string_view("a\rb"), std::string_view("a\nb"),
                               std::string_view("a\0b", 3), std::string_view("a\"b")}) {
    EXPECT_TRUE(sock::HasUnsafeHeaderChar(bad));
  }
}

}  // namespace
