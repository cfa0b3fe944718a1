#pragma once
// MD5 digests with which a client proves that it knows a password without sending it. The
// client library offers them and never calls them itself; what the caller passes as text1 and
// text2 (the server's nonce among them) and where it puts the results is the caller's.
//
//   AuthenticationDigest(user, password)             MD5(user + ":quarvex:" + password)
//   AuthenticationResponseDigest(user, password, a, b)  MD5(AuthenticationDigest(user, password) + ":" + a + ":" + b + ":")
//   AuthenticationResponseDigestFromHash(digest, a, b)  MD5(digest + ":" + a + ":" + b + ":")
//
// Every result is 32 lower-case hexadecimal characters. The texts are digested byte for byte,
// so a digest passed to FromHash in upper case gives another result. No state; any thread.

#include <string>

namespace quarvex {

std::string AuthenticationDigest(const std::string& username, const std::string& password);
std::string AuthenticationResponseDigest(const std::string& username, const std::string& password,
                                         const std::string& text1, const std::string& text2);
std::string AuthenticationResponseDigestFromHash(const std::string& digest, const std::string& text1,
                                                 const std::string& text2);

}  // namespace quarvex
