#pragma once
// HTTP Digest authentication (RFC 2617, MD5, qop "auth") for the CONNECT handshake: the
// proxy's challenge, the answer header and the request text. Pure text work, no I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sock {

struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::string qop;  // always "auth" once accepted
  std::optional<std::string> opaque;
  // The nonce was stale, not the answer (RFC 7616 section 3.3): a 407 with it after our answer
  // means that the password was right and may be sent again with the new nonce.
  bool stale = false;
};

// Reads the first Digest challenge that we can answer among the Proxy-Authenticate header
// values, each a list of one or more challenges; other schemes are skipped, and so is a value
// whose text is malformed. A Digest challenge is not answered when realm, nonce or qop is
// missing, when qop offers no "auth", when the algorithm is not MD5, or when a value carries
// CR, LF, NUL or a double quote (it would be written back into our header). Empty when none is
// left.
std::optional<DigestChallenge> ParseDigestChallenge(const std::vector<std::string_view>& values);

// The Proxy-Authorization value answering `challenge` for a CONNECT to `uri`.
std::string DigestAuthorization(const DigestChallenge& challenge, const std::string& username,
                                const std::string& password, const std::string& uri,
                                const std::string& cnonce);

// "host:port", with an IPv6 literal in brackets.
std::string HostPort(const std::string& host, uint16_t port);

// True when text may not be written into a request header line or quoted value.
bool HasUnsafeHeaderChar(std::string_view text);

// The CONNECT request; `authorization` empty means no Proxy-Authorization header.
std::string ConnectRequest(const std::string& host, uint16_t port, const std::string& proxyhost,
                           uint16_t proxyport, const std::string& authorization);

}  // namespace sock
