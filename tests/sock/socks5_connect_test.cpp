// The SOCKS5 handshake against scripted proxies on loopback.
#include <cerrno>

#include <gtest/gtest.h>

#include "support/fake_proxy/echo_server.h"
#include "support/fake_proxy/proxy_scripts.h"
#include "tests/sock/cancel_at_gates.h"
#include "tests/sock/connect_harness.h"

namespace {

using fake_proxy::Bytes;
using fake_proxy::Script;
using fake_proxy::Step;
using sock_test::Harness;
using sock_test::Loopback;
using sock_test::Outcome;

const boost::system::error_code kEproto(EPROTO, boost::system::generic_category());
// Version 5, then a count of two methods: 0 for no authentication and 2 for user name and
// password.
const std::string kGreeting = Bytes({5, 2, 0, 2});

// Builds the expected user name and password message: version 1, then each text behind a one-byte
// length, which limits both to 255 bytes. For alice and secret1 that is 1 + 1 + 5 + 1 + 7 = 15
// bytes.
std::string Auth(const std::string& user, const std::string& password) {
  return Bytes({1, static_cast<int>(user.size())}) + user +
         Bytes({static_cast<int>(password.size())}) + password;
}

// Holds one finished attempt. The socket is kept so that the connection outlives ConnectThrough,
// and received has one string per connection the proxy took.
struct ProxyRun {
  Outcome outcome;
  std::vector<std::string> received;
  boost::shared_ptr<sock_test::SeamSocket> socket;
};

// Runs one connect through the scripted proxy until the handler is called. The received bytes are
// copied before a test sends payload of its own, so they hold handshake bytes only. The names map
// supplies the endpoints for made-up host names.
ProxyRun ConnectThrough(Harness& h, fake_proxy::ScriptedPeer& proxy, const std::string& host,
                   uint16_t port, bool remotedns = false,
                   std::map<std::string, sock::Endpoints> names = {},
                   const std::string& user = "alice", const std::string& password = "secret1") {
  ProxyRun run;
  run.socket = h.MakeSocket(std::move(names));
  run.socket->Connect(sock::ProxyParams(2, "127.0.0.1", proxy.port(), remotedns, user, password),
                      host, port, h.Record(run.outcome));
  EXPECT_TRUE(h.RunUntil([&] { return run.outcome.calls > 0; }));
  run.received = proxy.Received();
  return run;
}

TEST(Socks5Connect, ExactBytesForEachAddressType) {
  const std::string name255(255, 'n');
  // The requests end in the port, high byte first: 1080 is 0x0438, sent as 0x04, 0x38. IP literals
  // give the same bytes with remotedns on or off, while a name goes out as type 3 behind its
  // length, 14 for server.example. The 255-byte name is the longest that a one-byte length can
  // carry.
  const struct {
    std::string host;
    bool remotedns;
    std::string request;
  } cases[] = {
      {"127.0.0.1", false, Bytes({5, 1, 0, 1, 0x7f, 0, 0, 1, 0x04, 0x38})},
      {"127.0.0.1", true, Bytes({5, 1, 0, 1, 0x7f, 0, 0, 1, 0x04, 0x38})},
      {"::1", true, Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x04, 0x38})},
      {"::1", false, Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x04, 0x38})},
      {"server.example", true, Bytes({5, 1, 0, 3, 14}) + "server.example" + Bytes({0x04, 0x38})},
      {name255, true, Bytes({5, 1, 0, 3, 0xff}) + name255 + Bytes({0x04, 0x38})},
  };
  // Runs the whole table with the split flag of the proxy's replies off and on; the bytes sent by
  // the client must be the same in both.
  for (bool split : {false, true}) {
    for (const auto& c : cases) {
      fake_proxy::ScriptedPeer proxy({{Step::Expect(4), Step::Send(Bytes({5, 2}), split),
                                       Step::Expect(Auth("alice", "secret1").size()),
                                       Step::Send(Bytes({1, 0}), split),
                                       Step::Expect(c.request.size()),
                                       Step::Send(fake_proxy::Socks5Success(), split),
                                       Step::Echo()}});
      Harness h;
      ProxyRun run = ConnectThrough(h, proxy, c.host, 1080, c.remotedns);
      EXPECT_EQ(run.outcome.calls, 1);
      ASSERT_FALSE(run.outcome.error) << c.host.substr(0, 20) << ": " << run.outcome.error.message();
      ASSERT_EQ(run.received.size(), 1u);
      EXPECT_EQ(run.received[0], kGreeting + Auth("alice", "secret1") + c.request);
      // Only the proxy's own name is ever resolved here.
      EXPECT_EQ(run.socket->resolved_, std::vector<std::string>{"127.0.0.1"});
      // Handshake bytes left unread would come out ahead of the echo, so this also shows that the
      // last reply was consumed exactly.
      EXPECT_EQ(h.RoundTrip(run.socket->GetSocket(), "socks"), "socks");
    }
  }
}

// Refused before any network work, and reported from the I/O context as every other outcome.
TEST(Socks5Connect, OverlongNameFailsBeforeTheProxyIsContacted) {
  fake_proxy::ScriptedPeer proxy({fake_proxy::Socks5Tunnel("alice", "secret1", 10)});
  for (bool remotedns : {false, true}) {
    Harness h;
    auto socket = h.MakeSocket();
    Outcome outcome;
    // At 256 bytes the name is one too long for the length byte. The limit holds in both modes,
    // although with remotedns off the name itself would not be sent.
    socket->Connect(sock::ProxyParams(2, "127.0.0.1", proxy.port(), remotedns, "a", "b"),
                    std::string(256, 'n'), 80, h.Record(outcome));
    EXPECT_EQ(outcome.calls, 0) << "not inside Connect";
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
    // Draining before the count is checked again lets a second completion show up.
    EXPECT_TRUE(h.Drain());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, kEproto);
    EXPECT_TRUE(socket->resolved_.empty());
  }
  EXPECT_EQ(proxy.Accepted(), 0u);
}

// With remotedns off the client resolves the destination and asks the proxy for one address at a
// time. After a refusal it opens a new connection and repeats the greeting and login, because a
// SOCKS5 connection takes a single request.
TEST(Socks5Connect, LocallyResolvedAddressesAreTriedOverFreshConnections) {
  const std::string first = Bytes({5, 1, 0, 1, 127, 0, 0, 2, 0, 80});
  const std::string second = Bytes({5, 1, 0, 1, 127, 0, 0, 3, 0, 80});
  const std::string refused = Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0});
  // The counts are message lengths: 4 for the greeting, 15 for alice with secret1, and 10 for an
  // IPv4 request, made of 4 header bytes, 4 address bytes and 2 port bytes.
  const Script refuse = {Step::Expect(4), Step::Send(Bytes({5, 2})), Step::Expect(15),
                         Step::Send(Bytes({1, 0})), Step::Expect(10), Step::Send(refused),
                         Step::Hold()};
  const sock::Endpoints two = {{boost::asio::ip::make_address("127.0.0.2"), 80},
                               {boost::asio::ip::make_address("127.0.0.3"), 80}};
  {
    fake_proxy::ScriptedPeer proxy({refuse, fake_proxy::Socks5Tunnel("alice", "secret1", 10)});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "two.test", 80, false, {{"two.test", two}});
    EXPECT_FALSE(run.outcome.error) << run.outcome.error.message();
    EXPECT_EQ(run.outcome.calls, 1);
    // The destination is resolved first and the proxy once, so the second connection reuses the
    // proxy's address.
    EXPECT_EQ(run.socket->resolved_, (std::vector<std::string>{"two.test", "127.0.0.1"}));
    ASSERT_EQ(run.received.size(), 2u);
    EXPECT_EQ(run.received[0], kGreeting + Auth("alice", "secret1") + first);
    EXPECT_EQ(run.received[1], kGreeting + Auth("alice", "secret1") + second);
  }
  {
    fake_proxy::ScriptedPeer proxy({refuse});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "two.test", 80, false, {{"two.test", two}});
    EXPECT_EQ(run.outcome.error, kEproto);
    // Two connections show that the first refusal did not end the attempt; the error is reported
    // after the last address.
    EXPECT_EQ(run.received.size(), 2u);
  }
}

TEST(Socks5Connect, EmptyCredentialsAndMethodNone) {
  const std::string request = Bytes({5, 1, 0, 1, 127, 0, 0, 1, 0, 80});
  {
    // Empty credentials still count as credentials: method 2 is offered, and the login is sent
    // with two zero lengths.
    fake_proxy::ScriptedPeer proxy({fake_proxy::Socks5Tunnel("", "", request.size())});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80, false, {}, "", "");
    EXPECT_FALSE(run.outcome.error);
    EXPECT_EQ(run.received[0], kGreeting + Bytes({1, 0, 0}) + request);
  }
  {
    // The proxy picks method 0, so the request must follow the greeting directly although a user
    // name and password were given.
    fake_proxy::ScriptedPeer proxy({{Step::Expect(4), Step::Send(Bytes({5, 0})),
                                     Step::Expect(request.size()),
                                     Step::Send(fake_proxy::Socks5Success()), Step::Echo()}});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80);
    EXPECT_FALSE(run.outcome.error);
    EXPECT_EQ(run.received[0], kGreeting + request);
  }
}

TEST(Socks5Connect, EveryFailureReplyGivesEproto) {
  const size_t auth = Auth("alice", "secret1").size();
  // Takes the client through greeting and login, then answers its 10-byte request with the given
  // reply.
  const auto upto_request = [&](std::string reply, bool split = false) {
    return Script{Step::Expect(4), Step::Send(Bytes({5, 2})), Step::Expect(auth),
                  Step::Send(Bytes({1, 0})), Step::Expect(10), Step::Send(std::move(reply), split),
                  Step::Hold()};
  };
  // The rows fail at successive stages. Method 1 is refused because the greeting did not offer it,
  // and a login reply must begin with 1, so {5, 0} fails despite its zero status. The last row
  // sends 6 of 10 reply bytes and closes: an end of stream inside a message must also become
  // EPROTO.
  const struct {
    const char* name;
    Script script;
  } cases[] = {
      {"method FF", {Step::Expect(4), Step::Send(Bytes({5, 0xff})), Step::Hold()}},
      {"method 01", {Step::Expect(4), Step::Send(Bytes({5, 1})), Step::Hold()}},
      {"method reply version 4", {Step::Expect(4), Step::Send(Bytes({4, 0})), Step::Hold()}},
      {"closed after greeting", {Step::Expect(4), Step::Close()}},
      {"auth refused", {Step::Expect(4), Step::Send(Bytes({5, 2})), Step::Expect(auth), Step::Send(Bytes({1, 1})), Step::Hold()}},
      {"auth reply version 5", {Step::Expect(4), Step::Send(Bytes({5, 2})), Step::Expect(auth), Step::Send(Bytes({5, 0})), Step::Hold()}},
      {"closed in auth reply", {Step::Expect(4), Step::Send(Bytes({5, 2})), Step::Expect(auth), Step::Send(Bytes({1})), Step::Close()}},
      {"request refused", upto_request(Bytes({5, 1, 0, 1, 0, 0, 0, 0, 0, 0}))},
      {"connection refused", upto_request(Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), true)},
      {"reply version 4", upto_request(Bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0}))},
      {"reserved byte", upto_request(Bytes({5, 0, 1, 1, 0, 0, 0, 0, 0, 0}), true)},
      {"address type 2", upto_request(Bytes({5, 0, 0, 2, 0, 0, 0, 0, 0, 0}))},
      {"reply cut short", {Step::Expect(4), Step::Send(Bytes({5, 2})), Step::Expect(auth), Step::Send(Bytes({1, 0})), Step::Expect(10), Step::Send(Bytes({5, 0, 0, 1, 1, 2})), Step::Close()}},
  };
  for (const auto& c : cases) {
    fake_proxy::ScriptedPeer proxy({c.script});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80);
    EXPECT_EQ(run.outcome.error, kEproto) << c.name << ": " << run.outcome.error.message();
    EXPECT_EQ(run.outcome.calls, 1) << c.name;
    // There is one destination address, so a failure must not lead to a second connection.
    EXPECT_EQ(run.received.size(), 1u) << c.name;
  }
}

// Unlike an overlong destination name, overlong credentials are reported only once the proxy has
// been reached. Each pair breaks the limit in one half.
TEST(Socks5Connect, OverlongCredentialsFailAfterConnectBeforeGreeting) {
  for (const auto& [user, password] :
       {std::pair<std::string, std::string>{std::string(256, 'u'), "p"}, {"u", std::string(256, 'p')}}) {
    fake_proxy::ScriptedPeer proxy({{Step::Hold()}});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80, false, {}, user, password);
    EXPECT_EQ(run.outcome.error, kEproto);
    // The client can finish connecting before the proxy's side has accepted, so the count has to
    // be waited for.
    ASSERT_TRUE(h.RunUntil([&] { return proxy.Accepted() == 1; }));
    // After this close the client can send nothing more, which makes the empty string checked
    // below final.
    run.socket->GetSocket().close();
    ASSERT_TRUE(proxy.WaitForConnections(1));
    EXPECT_EQ(proxy.Received()[0], "");
  }
}

TEST(Socks5Connect, ProxyAddressesAreTriedInTurn) {
  fake_proxy::RefusingPort refusing;
  fake_proxy::ScriptedPeer proxy({fake_proxy::Socks5Tunnel("u", "p", 10)});
  Harness h;
  for (bool reachable : {true, false}) {
    // The refusing endpoint comes first, so success proves that the second one was tried. The
    // endpoints carry their own ports; port 1 in the parameters is not the one reached.
    sock::Endpoints endpoints = {Loopback(refusing.port())};
    if (reachable) endpoints.push_back(Loopback(proxy.port()));
    auto socket = h.MakeSocket({{"proxy.test", endpoints}});
    Outcome outcome;
    socket->Connect(sock::ProxyParams(2, "proxy.test", 1, false, "u", "p"), "127.0.0.1", 80,
                    h.Record(outcome));
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
    if (reachable) {
      EXPECT_FALSE(outcome.error) << outcome.error.message();
    } else {
      EXPECT_EQ(outcome.error, kEproto);
    }
  }
  // A proxy name that cannot be resolved ends in the same EPROTO, not in a resolver error.
  Outcome unknown;
  auto socket = h.MakeSocket();
  socket->Connect(sock::ProxyParams(2, "name.invalid", 1, false, "u", "p"), "127.0.0.1", 80,
                  h.Record(unknown));
  ASSERT_TRUE(h.RunUntil([&] { return unknown.calls > 0; }));
  EXPECT_EQ(unknown.error, kEproto);
}

TEST(Socks5Connect, BoundAddressText) {
  // Covers the three address forms of the reply: IPv4, a name behind its length, and IPv6 in
  // shortened text. Ports are read high byte first, so {1, 0} is 256.
  const struct {
    std::string reply;
    const char* host;
    uint16_t port;
  } cases[] = {
      {fake_proxy::Socks5Success(), "10.0.0.1", 0x1234},
      {Bytes({5, 0, 0, 3, 4}) + "host" + Bytes({0, 80}), "host", 80},
      {Bytes({5, 0, 0, 4, 0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}),
       "2001:db8::1", 256},
  };
  for (const auto& c : cases) {
    fake_proxy::ScriptedPeer proxy({{Step::Expect(4), Step::Send(Bytes({5, 0})), Step::Expect(10),
                                     Step::Send(c.reply, true), Step::Hold()}});
    Harness h;
    auto socket = h.MakeSocket();
    int calls = 0;
    boost::system::error_code error;
    std::string host;
    uint16_t port = 0;
    // Socks5Connect is called directly because its handler receives the host and port from the
    // reply. Inside the lambda, h is that host string and hides the Harness.
    socket->Socks5Connect(sock::ROUTINGTYPE_CONNECT, "127.0.0.1", proxy.port(), "127.0.0.1", 80,
                          false, "", "",
                          [&](const boost::system::error_code& e, const std::string& h, uint16_t p) {
                            ++calls;
                            error = e;
                            host = h;
                            port = p;
                          });
    ASSERT_TRUE(h.RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// The gates stand before the method reply, the sub-negotiation, its reply, the request and the
// reply.
TEST(Socks5Connect, CancelAtEveryStepSuppressesTheCompletion) {
  // The script asks for a login because with method 0 there would be no sub-negotiation and no
  // reply to cancel at.
  sock_test::CancelAtEveryGate(fake_proxy::Socks5Tunnel("u", "p", 10), 2, {-1, 0, 1, 2, 3, 4, 5});
}

}  // namespace
