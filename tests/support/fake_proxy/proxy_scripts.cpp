/*
 * Builds the step lists and reply bytes with which a ScriptedPeer acts as an HTTP or SOCKS5 proxy,
 * each script ending in an echo step that stands for the tunnel.
 */
#include "support/fake_proxy/proxy_scripts.h"

namespace fake_proxy {

// Content-Length follows the body, and is 0 for an empty one, so the client knows where the reply
// ends and can reuse the connection.
std::string Http407(const std::string& challenge, const std::string& body) {
  return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + challenge +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Script HttpTunnel() {
  return {Step::ExpectHeader(), Step::Send("HTTP/1.1 200 Connection established\r\n\r\n"),
          Step::Echo()};
}

Script HttpDigestTunnel(const std::string& realm, const std::string& nonce,
                        const std::string& body) {
  // No close step stands between the two requests, so the client must send the second one on the
  // same connection.
  return {Step::ExpectHeader(),
          Step::Send(Http407("Digest realm=\"" + realm + "\", nonce=\"" + nonce +
                                 "\", qop=\"auth\", stale=false",
                             body)),
          Step::ExpectHeader(), Step::Send("HTTP/1.1 200 Connection established\r\n\r\n"),
          Step::Echo()};
}

// The last two bytes are the port in network order: 0x12 * 256 + 0x34 = 4660.
std::string Socks5Success() { return Bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x12, 0x34}); }

Script Socks5Tunnel(const std::string& username, const std::string& password,
                    size_t request_size) {
  // Steps check lengths, not contents. The sub-negotiation has 3 bytes besides the two strings, so
  // "user" and "pass" make 11.
  return {Step::Expect(4),
          Step::Send(Bytes({5, 2})),
          Step::Expect(3 + username.size() + password.size()),
          Step::Send(Bytes({1, 0})),
          Step::Expect(request_size),
          Step::Send(Socks5Success()),
          Step::Echo()};
}

}  // namespace fake_proxy
