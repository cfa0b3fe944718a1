#pragma once
// Ready-made scripts for ScriptedPeer: proxies that open a tunnel and then echo.

#include <string>

#include "support/fake_proxy/scripted_peer.h"

namespace fake_proxy {

// HTTP proxy: reads the CONNECT request, answers 200, echoes.
Script HttpTunnel();
// HTTP proxy: answers the first CONNECT with a Digest challenge (407, body `body`), the
// second with 200, then echoes.
Script HttpDigestTunnel(const std::string& realm, const std::string& nonce,
                        const std::string& body = std::string());
// The 407 reply with one Proxy-Authenticate header of value `challenge`.
std::string Http407(const std::string& challenge, const std::string& body = std::string());

// SOCKS5 proxy: reads the greeting of 4 bytes (05 02 00 02), selects user name and password,
// reads a sub-negotiation for (username, password), accepts it, reads a request of
// `request_size` bytes, accepts it with bound address 10.0.0.1:4660, echoes.
Script Socks5Tunnel(const std::string& username, const std::string& password,
                    size_t request_size);
// The success reply with bound address 10.0.0.1, port 4660.
std::string Socks5Success();

}  // namespace fake_proxy
