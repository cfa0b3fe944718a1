// Connect and Subscribe through real proxies on loopback to the fake server: squid with
// Digest authentication (HTTP CONNECT) and microsocks with a user name and password (SOCKS5).
#include <string>

#include <gtest/gtest.h>

#include "support/real_proxy/microsocks.h"
#include "support/real_proxy/squid.h"
#include "support/dispatch_client/state_bodies.h"
#include "tests/client/connection_fixture.h"

namespace quarvex::client::testing {
namespace {

// Each test starts a proxy with these credentials, then passes its port to a shared helper that
// connects the client through it, subscribes, and compares the upgrade request the fake server
// recorded. The proxy has to be started first, because its port goes into the proxy parameters.
const char* kUser = "camera-admin";
const char* kPassword = "s3cret-pass";

class ProxyTest : public ConnectionTest {
 protected:
  void ConnectAndSubscribe(const sock::ProxyParams& proxy) {
    // Registered before connecting, so the answer is in place when the Subscribe request arrives.
    server_.Reply(kSubscribeMessage, quarvex::client::testing::BuildSubscribeBody());
    std::optional<boost::system::error_code> result;
    client_->Connect(proxy, "127.0.0.1", server_.port(), true,
                     [&result](const boost::system::error_code& error) { result = error; });
    ASSERT_TRUE(server_.Await([&] { return result.has_value(); }, std::chrono::seconds(60)));
    ASSERT_EQ(*result, boost::system::error_code());
    boost::unique_future<SUBSCRIBERESPONSE> reply = client_->Subscribe(utility::Version(1, 44, 0));
    // get() blocks on a future that is not ready, so a missing reply fails here instead of hanging
    // the test.
    ASSERT_TRUE(WaitReady(reply));
    EXPECT_EQ(reply.get().error.code, 0);
    // Host carries the fake server's port, not the proxy's: the upgrade request is addressed to
    // the server at the tunnel's far end.
    EXPECT_EQ(server_.Connection(0).upgrade_request,
              "GET /quarvex HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_.port()) +
                  "\r\nUpgrade: quarvex\r\n\r\n");
  }
};

TEST_F(ProxyTest, ThroughSquidWithDigestAuthentication) {
  real_proxy::Squid squid(kUser, kPassword);
  std::string why;
  ASSERT_TRUE(squid.Start(&why)) << why;
  ConnectAndSubscribe(sock::ProxyParams(1, "127.0.0.1", squid.port(), false, kUser, kPassword));
}

TEST_F(ProxyTest, ThroughMicrosocks) {
  real_proxy::Microsocks microsocks(kUser, kPassword);
  std::string why;
  ASSERT_TRUE(microsocks.Start(&why)) << why;
  // The target is a literal address, so both settings must reach the same server.
  for (const bool remotedns : {false, true}) {
    SCOPED_TRACE(remotedns);
    ConnectAndSubscribe(sock::ProxyParams(2, "127.0.0.1", microsocks.port(), remotedns, kUser, kPassword));
  }
}

}  // namespace
}  // namespace quarvex::client::testing
