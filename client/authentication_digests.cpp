#include "client/authentication_digests.h"

#include <string_view>

#include "utility/crypto.h"

namespace quarvex {
namespace {

// The server joins the same nine bytes: changing them breaks every log-in.
constexpr std::string_view kRealm = ":quarvex:";

}  // namespace

std::string AuthenticationDigest(const std::string& username, const std::string& password) {
  std::string joined;
  joined.reserve(username.size() + kRealm.size() + password.size());
  joined.append(username).append(kRealm).append(password);
  return utility::Md5(joined);
}

std::string AuthenticationResponseDigest(const std::string& username, const std::string& password,
                                         const std::string& text1, const std::string& text2) {
  return AuthenticationResponseDigestFromHash(AuthenticationDigest(username, password), text1, text2);
}

// The joined text ends with a colon too.
std::string AuthenticationResponseDigestFromHash(const std::string& digest, const std::string& text1,
                                                 const std::string& text2) {
  std::string joined;
  joined.reserve(digest.size() + text1.size() + text2.size() + 3);
  joined.append(digest).append(":").append(text1).append(":").append(text2).append(":");
  return utility::Md5(joined);
}

}  // namespace quarvex
