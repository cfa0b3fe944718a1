// Connects through real proxies started on loopback: squid with Digest authentication and
// microsocks with user name and password.
#include <cerrno>

#include <gtest/gtest.h>

#include "support/fake_proxy/echo_server.h"
#include "support/real_proxy/microsocks.h"
#include "support/real_proxy/squid.h"
#include "tests/sock/connect_harness.h"

namespace {

using sock_test::Harness;
using sock_test::Outcome;

// Comparing error codes takes in the category as well as the number, so EPROTO in another category
// would not match.
const boost::system::error_code kEproto(EPROTO, boost::system::generic_category());
const char* kUser = "camera-admin";
const char* kPassword = "s3cret-pass";  // digest_file_auth splits its lines at colons

// The socket goes back through the reference parameter so that the tunnel stays open for the
// caller's RoundTrip. A timeout is only a non-fatal failure here, since gtest's ASSERT macros need
// a function returning void; the caller then goes on with an outcome whose calls is still 0.
Outcome ConnectThrough(Harness& h, const sock::ProxyParams& proxy, uint16_t echo_port,
                       boost::shared_ptr<sock_test::SeamSocket>& socket) {
  Outcome outcome;
  socket = h.MakeSocket();
  socket->Connect(proxy, "127.0.0.1", echo_port, h.Record(outcome));
  EXPECT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(60)));
  return outcome;
}

TEST(RealProxy, SquidWithDigestAuthentication) {
  real_proxy::Squid squid(kUser, kPassword);
  std::string why;
  ASSERT_TRUE(squid.Start(&why)) << why;
  fake_proxy::EchoServer echo;
  Harness h;
  boost::shared_ptr<sock_test::SeamSocket> socket;
  // The second host is a name, so the proxy's own address has to be resolved before squid can be
  // reached.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    const Outcome ok =
        ConnectThrough(h, sock::ProxyParams(1, host, squid.port(), false, kUser, kPassword),
                       echo.port(), socket);
    ASSERT_FALSE(ok.error) << ok.error.message() << "\n" << squid.Logs();
    // Success alone shows only that the handshake ended; the echoed text shows that the tunnel
    // reaches the echo server.
    EXPECT_EQ(h.RoundTrip(socket->GetSocket(), "through squid"), "through squid");
  }
  // Only the password differs from the first round above, so the error comes from the refused
  // login.
  const Outcome wrong = ConnectThrough(
      h, sock::ProxyParams(1, "127.0.0.1", squid.port(), false, kUser, "wrong"), echo.port(),
      socket);
  EXPECT_EQ(wrong.error, kEproto) << wrong.error.message();
}

TEST(RealProxy, MicrosocksWithUserNameAndPassword) {
  real_proxy::Microsocks microsocks(kUser, kPassword);
  std::string why;
  ASSERT_TRUE(microsocks.Start(&why)) << why;
  fake_proxy::EchoServer echo;
  Harness h;
  boost::shared_ptr<sock_test::SeamSocket> socket;
  // The destination is an IPv4 literal in both rounds, so the flag must make no difference to the
  // result.
  for (bool remotedns : {false, true}) {
    const Outcome ok = ConnectThrough(
        h, sock::ProxyParams(2, "127.0.0.1", microsocks.port(), remotedns, kUser, kPassword),
        echo.port(), socket);
    ASSERT_FALSE(ok.error) << ok.error.message();
    EXPECT_EQ(h.RoundTrip(socket->GetSocket(), "through socks"), "through socks");
  }
  // A destination name resolved by the proxy itself.
  Outcome named;
  socket = h.MakeSocket();
  socket->Connect(sock::ProxyParams(2, "localhost", microsocks.port(), true, kUser, kPassword),
                  "localhost", echo.port(), h.Record(named));
  ASSERT_TRUE(h.RunUntil([&] { return named.calls > 0; }));
  if (!named.error) {
    EXPECT_EQ(h.RoundTrip(socket->GetSocket(), "by name"), "by name");
  } else {
    // "localhost" may resolve to ::1 first at the proxy while the echo server is IPv4 only.
    EXPECT_EQ(named.error, kEproto);
  }
  const Outcome wrong = ConnectThrough(
      h, sock::ProxyParams(2, "127.0.0.1", microsocks.port(), false, kUser, "wrong"),
      echo.port(), socket);
  EXPECT_EQ(wrong.error, kEproto);
}

}  // namespace
