// The HTTP CONNECT handshake against scripted proxies on loopback.
#include <cerrno>
#include <map>

#include <gtest/gtest.h>

#include "support/fake_proxy/echo_server.h"
#include "support/fake_proxy/proxy_scripts.h"
#include "tests/sock/cancel_at_gates.h"
#include "tests/sock/connect_harness.h"
#include "utility/crypto.h"

namespace {

using fake_proxy::Script;
using fake_proxy::Step;
using sock_test::Harness;
using sock_test::Loopback;
using sock_test::Outcome;

// Comparing against these checks the category as well as the number, so an error that kept another
// category fails the test even with the same value.
const boost::system::error_code kEproto(EPROTO, boost::system::generic_category());
const boost::system::error_code kEinval(EINVAL, boost::system::generic_category());
// The blank line ends the reply; whatever follows belongs to the tunnel.
const std::string k200 = "HTTP/1.1 200 Connection established\r\n\r\n";

// What one attempt leaves behind. Holding the socket here keeps the tunnel usable after
// ConnectThrough returns; received has one string per connection to the proxy.
struct ProxyRun {
  Outcome outcome;
  std::vector<std::string> received;
  boost::shared_ptr<sock_test::SeamSocket> socket;
};

// Starts one attempt through the proxy on loopback and runs the harness's context until the
// completion has been called or the wait times out. The harness must outlive the returned run,
// whose socket works on the harness's context.
ProxyRun ConnectThrough(Harness& h, fake_proxy::ScriptedPeer& proxy, const std::string& host,
                   uint16_t port, const std::string& user = "alice",
                   const std::string& password = "wonderland") {
  ProxyRun run;
  run.socket = h.MakeSocket();
  run.socket->Connect(sock::ProxyParams(1, "127.0.0.1", proxy.port(), false, user, password),
                      host, port, h.Record(run.outcome));
  EXPECT_TRUE(h.RunUntil([&] { return run.outcome.calls > 0; }));
  // A copy as of the completion: bytes that arrive later, such as tunnel traffic, are not in it,
  // and a test that wants them asks the proxy again.
  run.received = proxy.Received();
  return run;
}

// The bytes of a request without credentials. An IPv6 target must come with its brackets, as in
// [::1]:9854, since it is copied as given.
std::string Request(const std::string& target, uint16_t proxy_port) {
  return "CONNECT " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(proxy_port) +
         "\r\n\r\n";
}

// Splits `Digest a="b", c=d` into its parameters, quotes removed.
std::map<std::string, std::string> AuthParams(const std::string& value) {
  std::map<std::string, std::string> params;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(value.rfind("Digest ", 0), 0u) << value;
  // Starts past the seven characters of "Digest ". For Digest a="b", c=d the first round finds eq
  // at 8 and the closing quote at 11, so v is the one character at 10; the skip at the end then
  // moves i from 12 to 14, where c starts.
  size_t i = 7;
  while (i < value.size()) {
    const size_t eq = value.find('=', i);
    const std::string name = value.substr(i, eq - i);
    std::string v;
    size_t next;
    if (value[eq + 1] == '"') {
      // A quoted value runs to its closing quote and not to a comma, so "Proxy, Inc." stays whole.
      // The values used here must hold no escaped quote, which would end them early.
      const size_t close = value.find('"', eq + 2);
      v = value.substr(eq + 2, close - eq - 2);
      next = close + 1;
    } else {
      next = value.find(',', eq);
      // The last parameter has no comma after it and runs to the end: in the example next becomes
      // 17 and v is the character at 16.
      if (next == std::string::npos) next = value.size();
      v = value.substr(eq + 1, next - eq - 1);
    }
    params[name] = v;
    i = next;
    while (i < value.size() && (value[i] == ',' || value[i] == ' ')) ++i;
  }
  return params;
}

// The second request of a Digest exchange: its Proxy-Authorization value.
std::string AuthorizationOf(const std::string& request) {
  // The leading CRLF ties the match to the start of a header line. Given all the text of a
  // connection, the first request that carries the header wins, so a bare opening request is
  // passed over.
  const std::string key = "\r\nProxy-Authorization: ";
  const size_t start = request.find(key);
  if (start == std::string::npos) return {};
  // A request cut off before its blank line has no CRLF after this last header. The end is then
  // npos, and substr shortens the oversized count to what is left of the string.
  const size_t end = request.find("\r\n", start + key.size());
  return request.substr(start + key.size(), end - start - key.size());
}

TEST(HttpConnect, TunnelWithoutAuthentication) {
  fake_proxy::ScriptedPeer proxy({fake_proxy::HttpTunnel()});
  Harness h;
  ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 9854);
  EXPECT_EQ(run.outcome.calls, 1);
  EXPECT_FALSE(run.outcome.error) << run.outcome.error.message();
  ASSERT_EQ(run.received.size(), 1u);
  // ConnectThrough passed a user and password, yet this request carries none: credentials go out
  // only in answer to a challenge.
  EXPECT_EQ(run.received[0], Request("127.0.0.1:9854", proxy.port()));
  // The echo shows that the socket is handed over right after the reply's blank line, with no byte
  // left over in front.
  EXPECT_EQ(h.RoundTrip(run.socket->GetSocket(), "through"), "through");
}

TEST(HttpConnect, AnyTwoHundredStatusLineInOneByteSegments) {
  // The HTTP version, the reason phrase, even an empty one, and extra header lines make no
  // difference to a 200.
  for (const char* status : {"HTTP/1.0 200 Connection established\r\n\r\n",
                             "HTTP/1.1 200 OK\r\nProxy-Agent: test\r\n\r\n",
                             "HTTP/1.1 200 \r\nContent-Length: 0\r\n\r\n"}) {
    // The true sends the reply one byte at a time, so the end of the header may have to be found
    // across many reads.
    fake_proxy::ScriptedPeer proxy({{Step::ExpectHeader(), Step::Send(status, true), Step::Echo()}});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "server.example", 443);
    EXPECT_FALSE(run.outcome.error) << status << run.outcome.error.message();
    EXPECT_EQ(run.received[0], Request("server.example:443", proxy.port()));
    EXPECT_EQ(h.RoundTrip(run.socket->GetSocket(), "x"), "x");
  }
}

TEST(HttpConnect, DigestAnswerIsCorrectWithAndWithoutChallengeBody) {
  // A page after the 407 has to be read off, or its bytes would stand in front of the 200 reply;
  // the empty body covers a 407 with nothing to skip.
  const std::string bodies[] = {"", "<html>proxy authentication required</html>"};
  for (const std::string& body : bodies) {
    for (bool split : {false, true}) {
      // The realm holds a comma and the nonce an equals sign, so neither value may be split at
      // such a character.
      const std::string challenge =
          R"(Digest realm="Proxy, Inc.", nonce="n0nce/+=", qop="auth", opaque="0pq", algorithm=MD5, stale=false)";
      fake_proxy::ScriptedPeer proxy({{Step::ExpectHeader(),
                                       Step::Send(fake_proxy::Http407(challenge, body), split),
                                       Step::ExpectHeader(), Step::Send(k200, split),
                                       Step::Echo()}});
      Harness h;
      ProxyRun run = ConnectThrough(h, proxy, "::1", 9854, "alice", "wonder:land");
      ASSERT_FALSE(run.outcome.error) << run.outcome.error.message();
      EXPECT_EQ(run.outcome.calls, 1);
      const std::string first = Request("[::1]:9854", proxy.port());
      ASSERT_EQ(run.received[0].substr(0, first.size()), first);
      // Both requests came over one connection, so received[0] holds them back to back and the
      // bare one is cut off the front.
      const std::string second = run.received[0].substr(first.size());
      EXPECT_EQ(second.rfind("CONNECT [::1]:9854 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                 std::to_string(proxy.port()) +
                                 "\r\nProxy-Authorization: Digest realm=\"",
                             0),
                0u)
          << second;
      EXPECT_EQ(second.substr(second.size() - 4), "\r\n\r\n");

      const std::string authorization = AuthorizationOf(second);
      // Looked up in the raw text because AuthParams drops the quotes: qop and nc must be sent
      // without them.
      EXPECT_NE(authorization.find(", qop=auth, "), std::string::npos);
      EXPECT_NE(authorization.find(", nc=00000001, "), std::string::npos);
      auto p = AuthParams(authorization);
      EXPECT_EQ(p["realm"], "Proxy, Inc.");
      EXPECT_EQ(p["nonce"], "n0nce/+=");
      EXPECT_EQ(p["username"], "alice");
      EXPECT_EQ(p["uri"], "[::1]:9854");
      EXPECT_EQ(p["opaque"], "0pq");
      // The client nonce is made by the code under test, so only its length is fixed here, and the
      // response is worked out from the value that was sent.
      EXPECT_EQ(p["cnonce"].size(), 16u);
      const std::string ha1 = utility::Md5("alice:Proxy, Inc.:wonder:land");
      const std::string ha2 = utility::Md5("CONNECT:[::1]:9854");
      EXPECT_EQ(p["response"], utility::Md5(ha1 + ":n0nce/+=:00000001:" + p["cnonce"] +
                                            ":auth:" + ha2));
      EXPECT_EQ(h.RoundTrip(run.socket->GetSocket(), "tunnel"), "tunnel");
    }
  }
}

TEST(HttpConnect, ChunkedChallengeBodyIsDrained) {
  // Without a Content-Length the body's end shows only in its chunks: 5 bytes, 6 bytes counting
  // the leading space, then the zero chunk and its blank line. Stopping early would leave bytes in
  // front of the 200 reply.
  const std::string reply =
      "HTTP/1.1 407 Proxy Authentication Required\r\n"
      "Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n"
      "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
  fake_proxy::ScriptedPeer proxy({{Step::ExpectHeader(), Step::Send(reply, true),
                                   Step::ExpectHeader(), Step::Send(k200), Step::Echo()}});
  Harness h;
  ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80);
  EXPECT_FALSE(run.outcome.error) << run.outcome.error.message();
  EXPECT_EQ(h.RoundTrip(run.socket->GetSocket(), "ok"), "ok");
}

// Several challenges in one Proxy-Authenticate field, the Digest one first or after another
// scheme: it is answered with its own realm and nonce, and the tunnel opens.
TEST(HttpConnect, DigestAmongSeveralChallengesOfOneFieldIsAnswered) {
  for (const std::string field : {R"(Basic realm="b", Digest realm="d", nonce="n1", qop="auth")",
                                  R"(Digest realm="d", nonce="n1", qop="auth", Basic realm="b")"}) {
    fake_proxy::ScriptedPeer proxy({{Step::ExpectHeader(), Step::Send(fake_proxy::Http407(field)),
                                     Step::ExpectHeader(), Step::Send(k200), Step::Echo()}});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 9854);
    ASSERT_FALSE(run.outcome.error) << field << ": " << run.outcome.error.message();
    EXPECT_EQ(run.outcome.calls, 1);
    auto p = AuthParams(AuthorizationOf(run.received[0]));
    EXPECT_EQ(p["realm"], "d") << field;
    EXPECT_EQ(p["nonce"], "n1") << field;
    // The response must be built from d and n1; taking Basic's realm b would change HA1 and with
    // it the response.
    const std::string ha1 = utility::Md5("alice:d:wonderland");
    const std::string ha2 = utility::Md5("CONNECT:127.0.0.1:9854");
    EXPECT_EQ(p["response"], utility::Md5(ha1 + ":n1:00000001:" + p["cnonce"] + ":auth:" + ha2));
    EXPECT_EQ(h.RoundTrip(run.socket->GetSocket(), "two"), "two");
  }
}

TEST(HttpConnect, EmptyCredentialsStillAnswer) {
  fake_proxy::ScriptedPeer proxy({fake_proxy::HttpDigestTunnel("r", "n")});
  Harness h;
  ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80, "", "");
  EXPECT_FALSE(run.outcome.error);
  auto p = AuthParams(AuthorizationOf(run.received[0]));
  // Counted before the next line reads it: operator[] inserts a missing key with an empty value,
  // so that comparison alone would pass with no username sent.
  EXPECT_EQ(p.count("username"), 1u);
  EXPECT_EQ(p["username"], "");
  EXPECT_EQ(p.count("opaque"), 0u);
}

TEST(HttpConnect, RefusedExchangesGiveEproto) {
  const auto challenge = [](const std::string& value) { return fake_proxy::Http407(value); };
  // The scripts end in Hold and not in Close, so the error has to come from the reply itself and
  // not from a cut connection.
  const struct {
    const char* name;
    Script script;
  } cases[] = {
      {"403", {Step::ExpectHeader(), Step::Send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"), Step::Hold()}},
      {"407 without challenge", {Step::ExpectHeader(), Step::Send("HTTP/1.1 407 No\r\nContent-Length: 0\r\n\r\n"), Step::Hold()}},
      {"basic only", {Step::ExpectHeader(), Step::Send(challenge("Basic realm=\"r\"")), Step::Hold()}},
      {"basic and ntlm in one field", {Step::ExpectHeader(), Step::Send(challenge("Basic realm=\"r\", NTLM")), Step::Hold()}},
      {"no nonce", {Step::ExpectHeader(), Step::Send(challenge("Digest realm=\"r\", qop=\"auth\"")), Step::Hold()}},
      {"no qop", {Step::ExpectHeader(), Step::Send(challenge("Digest realm=\"r\", nonce=\"n\"")), Step::Hold()}},
      {"qop auth-int", {Step::ExpectHeader(), Step::Send(challenge("Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"")), Step::Hold()}},
      {"md5-sess", {Step::ExpectHeader(), Step::Send(challenge("Digest realm=\"r\", nonce=\"n\", qop=\"auth\", algorithm=MD5-sess")), Step::Hold()}},
      {"quote in nonce", {Step::ExpectHeader(), Step::Send(challenge("Digest realm=\"r\", nonce=\"a\\\"b\", qop=\"auth\"")), Step::Hold()}},
      {"second 407", {Step::ExpectHeader(), Step::Send(challenge("Digest realm=\"r\", nonce=\"n\", qop=\"auth\"")),
                      Step::ExpectHeader(), Step::Send(challenge("Digest realm=\"r\", nonce=\"n2\", qop=\"auth\"")), Step::Hold()}},
      {"second 403", {Step::ExpectHeader(), Step::Send(challenge("Digest realm=\"r\", nonce=\"n\", qop=\"auth\"")),
                      Step::ExpectHeader(), Step::Send("HTTP/1.1 403 Forbidden\r\n\r\n"), Step::Hold()}},
  };
  for (const auto& c : cases) {
    fake_proxy::ScriptedPeer proxy({c.script});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80);
    EXPECT_EQ(run.outcome.error, kEproto) << c.name << ": " << run.outcome.error.message();
    EXPECT_EQ(run.outcome.calls, 1) << c.name;
    // Never a third request, and no answer to a challenge that was refused.
    const std::string all = run.received.empty() ? "" : run.received[0];
    size_t requests = 0;
    for (size_t at = all.find("CONNECT "); at != std::string::npos; at = all.find("CONNECT ", at + 1)) ++requests;
    // The case name is part of the test: names starting with "second" expect two requests, the
    // rest one, so renaming a row can change what is checked.
    EXPECT_EQ(requests, std::string(c.name).rfind("second", 0) == 0 ? 2u : 1u) << c.name;
  }
}

// Cut or malformed exchanges reach the caller as the library's EPROTO, never as a parser's
// own category; a proxy that closes after its challenge is asked once more (and here closes
// again).
TEST(HttpConnect, CutAndMalformedExchangesGiveEproto) {
  const std::string challenge = fake_proxy::Http407("Digest realm=\"r\", nonce=\"n\", qop=\"auth\"");
  const struct {
    const char* name;
    Script script;
    // How many connections the proxy sees. A close brings a second one only once a challenge has
    // arrived; a cut or malformed reply before that ends the attempt at 1.
    size_t connections;
  } cases[] = {
      {"closed before reply", {Step::ExpectHeader(), Step::Close()}, 1},
      {"closed after 407, twice", {Step::ExpectHeader(), Step::Send(challenge), Step::Close()}, 2},
      {"garbage status line", {Step::ExpectHeader(), Step::Send("SOCKS\r\n\r\n"), Step::Hold()}, 1},
      {"huge header", {Step::ExpectHeader(), Step::Send("HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'a') + "\r\n\r\n"), Step::Hold()}, 1},
      {"cut status line", {Step::ExpectHeader(), Step::Send("HTTP/1.1 20"), Step::Close()}, 1},
  };
  for (const auto& c : cases) {
    fake_proxy::ScriptedPeer proxy({c.script});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80);
    EXPECT_EQ(run.outcome.error, kEproto) << c.name << ": " << run.outcome.error.message();
    EXPECT_EQ(run.outcome.calls, 1) << c.name;
    // The error is the same with or without a second try, so only this count tells them apart.
    EXPECT_EQ(proxy.Accepted(), c.connections) << c.name;
  }
}

// A proxy that ends its connection after the 407 (it closes silently, says Connection: close,
// or answers HTTP/1.0 without keep-alive) gets the answer over one new connection to the
// same address: the same nonce, a new client nonce.
TEST(HttpConnect, AnswerGoesOverANewConnectionWhenTheProxyClosesAfterItsChallenge) {
  const std::string value = "Digest realm=\"r\", nonce=\"n1\", qop=\"auth\"";
  // Announces the close but still frames its page: the length 4 is that of "body".
  const std::string close407 = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + value +
                               "\r\nConnection: close\r\nContent-Length: 4\r\n\r\nbody";
  // With no length and no chunks, this page ends only where the connection does.
  const std::string old407 = "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: " + value +
                             "\r\n\r\npage without length";
  const struct {
    const char* name;
    Script first;
  } cases[] = {
      {"closes silently", {Step::ExpectHeader(), Step::Send(fake_proxy::Http407(value)), Step::Close()}},
      {"connection close", {Step::ExpectHeader(), Step::Send(close407), Step::Close()}},
      {"http 1.0", {Step::ExpectHeader(), Step::Send(old407), Step::Close()}},
      // The proxy takes the answer, then closes without replying.
      {"closes after the answer", {Step::ExpectHeader(), Step::Send(fake_proxy::Http407(value)), Step::ExpectHeader(), Step::Close()}},
  };
  for (const auto& c : cases) {
    // One script per connection, in order. The second takes a single request before its 200, so
    // the answer must be the first thing sent on the new connection, with no bare request ahead of
    // it.
    fake_proxy::ScriptedPeer proxy({c.first, {Step::ExpectHeader(), Step::Send(k200), Step::Echo()}});
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80);
    ASSERT_FALSE(run.outcome.error) << c.name << ": " << run.outcome.error.message();
    EXPECT_EQ(h.RoundTrip(run.socket->GetSocket(), "tunnel"), "tunnel") << c.name;
    run.received = proxy.Received();
    ASSERT_EQ(run.received.size(), 2u) << c.name;
    const auto answer = AuthParams(AuthorizationOf(run.received[1]));
    EXPECT_EQ(answer.at("nonce"), "n1") << c.name;
    EXPECT_EQ(answer.at("cnonce").size(), 16u) << c.name;
    // Only in this row does the first connection carry an answer too. Its bare request is cut off,
    // and the two client nonces must differ although n1 is answered both times.
    if (std::string(c.name) == "closes after the answer") {
      const std::string first = Request("127.0.0.1:80", proxy.port());
      EXPECT_NE(AuthParams(AuthorizationOf(run.received[0].substr(first.size()))).at("cnonce"), answer.at("cnonce"));
    }
  }
}

// The proxy's addresses are tried in turn; only when none accepts is the proxy unreachable.
TEST(HttpConnect, ProxyAddressesAreTriedInTurn) {
  fake_proxy::RefusingPort refusing;
  fake_proxy::ScriptedPeer second({fake_proxy::HttpTunnel()});
  // One context serves all the rows; RunUntil restarts it when the previous row left it stopped.
  Harness h;
  // The port 1 given with proxy.test and dead.test is not dialled: the seam returns endpoints with
  // ports of their own. The name.invalid row is not in its map and goes to the real resolver,
  // where the reserved .invalid domain has no addresses.
  const struct {
    const char* proxy;
    uint16_t port;
    bool reachable;
  } cases[] = {{"proxy.test", 1, true}, {"dead.test", 1, false}, {"127.0.0.1", refusing.port(), false},
               {"name.invalid", 1, false}};
  for (const auto& c : cases) {
    auto socket = h.MakeSocket({{"proxy.test", {Loopback(refusing.port()), Loopback(second.port())}},
                                {"dead.test", {Loopback(refusing.port()), Loopback(refusing.port())}}});
    Outcome outcome;
    socket->Connect(sock::ProxyParams(1, c.proxy, c.port, false, "", ""), "127.0.0.1", 80,
                    h.Record(outcome));
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; })) << c.proxy;
    if (c.reachable) {
      EXPECT_FALSE(outcome.error) << c.proxy << ": " << outcome.error.message();
      EXPECT_EQ(h.RoundTrip(socket->GetSocket(), "via second"), "via second");
    } else {
      // A name that does not resolve and a refused connection look the same to the caller.
      EXPECT_EQ(outcome.error, kEproto) << c.proxy;
    }
  }
  // Only the proxy.test row leads to this peer, and it gets there after its first address has
  // refused.
  EXPECT_EQ(second.Accepted(), 1u);
}

TEST(HttpConnect, UnsafeDestinationOrUserIsRefusedBeforeAnyByte) {
  fake_proxy::ScriptedPeer proxy({fake_proxy::HttpTunnel()});
  const struct {
    // A std::string and not a pointer, so that the host with a NUL keeps all three bytes.
    std::string host;
    std::string user;
  } cases[] = {{"a\r\nX-Injected: 1", "u"}, {"a\nb", "u"}, {std::string("a\0b", 3), "u"},
               {"a\"b", "u"}, {"host", "us\"er"}, {"host", "u\r\n"}};
  for (const auto& c : cases) {
    Harness h;
    auto socket = h.MakeSocket();
    Outcome outcome;
    socket->Connect(sock::ProxyParams(1, "127.0.0.1", proxy.port(), false, c.user, "p"), c.host,
                    80, h.Record(outcome));
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
    // EINVAL marks the caller's own input, while trouble with the proxy is EPROTO.
    EXPECT_EQ(outcome.error, kEinval);
  }
  // Checked after all the rows: the refusal comes before the socket connects, so the proxy does
  // not even see a connection.
  EXPECT_EQ(proxy.Accepted(), 0u);
}

// A 407 with stale=true after our answer says that the nonce expired while we answered and
// that the password was right (RFC 7616 section 3.3): the answer goes once more, with the new
// nonce and without asking for the password again, on the same connection or, when the proxy
// ends it, on a new one. A second stale 407 is refused like a 407 without stale.
TEST(HttpConnect, AStaleNonceIsAnsweredOnceMore) {
  // The second argument is appended as it stands, so it must bring its own leading comma.
  const auto digest = [](const std::string& nonce, const std::string& more) {
    return "Digest realm=\"r\", nonce=\"" + nonce + "\", qop=\"auth\"" + more;
  };
  const std::string closing407 = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " +
                                 digest("n2", ", stale=true") + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  // Played on the new connection, which gets the answer at once and then opens.
  const Script tunnel = {Step::ExpectHeader(), Step::Send(k200), Step::Echo()};
  const struct {
    const char* name;
    std::vector<Script> scripts;
    bool connects;
    std::vector<std::string> nonces;  // the nonce of each answer, in order
  } cases[] = {
      {"stale once",
       {{Step::ExpectHeader(), Step::Send(fake_proxy::Http407(digest("n1", ""))), Step::ExpectHeader(),
         Step::Send(fake_proxy::Http407(digest("n2", ", stale=true"), "stale")), Step::ExpectHeader(),
         Step::Send(k200), Step::Echo()}},
       true,
       {"n1", "n2"}},
      {"stale once, then the proxy closes",
       {{Step::ExpectHeader(), Step::Send(fake_proxy::Http407(digest("n1", ""))), Step::ExpectHeader(),
         Step::Send(closing407), Step::Close()},
        tunnel},
       true,
       {"n1", "n2"}},
      {"stale twice",
       {{Step::ExpectHeader(), Step::Send(fake_proxy::Http407(digest("n1", ""))), Step::ExpectHeader(),
         Step::Send(fake_proxy::Http407(digest("n2", ", stale=true"))), Step::ExpectHeader(),
         Step::Send(fake_proxy::Http407(digest("n3", ", stale=true"))), Step::Hold()}},
       false,
       {"n1", "n2"}},
      {"stale on the first challenge only",
       {{Step::ExpectHeader(), Step::Send(fake_proxy::Http407(digest("n1", ", stale=true"))), Step::ExpectHeader(),
         Step::Send(fake_proxy::Http407(digest("n2", ""))), Step::Hold()}},
       false,
       {"n1"}},
  };
  // In the last row stale=true comes before any answer was given, and it earns no extra try: the
  // plain 407 with n2 then ends the attempt, leaving n1 as the only nonce answered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_proxy::ScriptedPeer proxy(c.scripts);
    Harness h;
    ProxyRun run = ConnectThrough(h, proxy, "127.0.0.1", 80);
    EXPECT_EQ(run.outcome.calls, 1);
    if (c.connects) {
      ASSERT_FALSE(run.outcome.error) << run.outcome.error.message();
      EXPECT_EQ(h.RoundTrip(run.socket->GetSocket(), "tunnel"), "tunnel");
    } else {
      EXPECT_EQ(run.outcome.error, kEproto) << run.outcome.error.message();
    }
    // Every answer carries the password's digest for its own nonce and a fresh client nonce.
    std::vector<std::string> nonces;
    std::vector<std::string> cnonces;
    for (const std::string& received : proxy.Received()) {
      for (size_t at = received.find("CONNECT "); at != std::string::npos; at = received.find("CONNECT ", at + 1)) {
        // The cut falls just before the blank line, which keeps tunnel text and the next request
        // out.
        const std::string authorization = AuthorizationOf(received.substr(at, received.find("\r\n\r\n", at) - at));
        // The bare opening request has no answer to check.
        if (authorization.empty()) continue;
        auto p = AuthParams(authorization);
        const std::string ha1 = utility::Md5("alice:r:wonderland");
        const std::string ha2 = utility::Md5("CONNECT:127.0.0.1:80");
        // The count is 00000001 in both answers, since it belongs to the nonce: n2 is used for the
        // first time just as n1 was.
        EXPECT_EQ(p["response"], utility::Md5(ha1 + ":" + p["nonce"] + ":00000001:" + p["cnonce"] + ":auth:" + ha2));
        nonces.push_back(p["nonce"]);
        cnonces.push_back(p["cnonce"]);
      }
    }
    EXPECT_EQ(nonces, c.nonces);
    // The row with a single answer has no pair to compare.
    if (cnonces.size() == 2) {
      EXPECT_NE(cnonces[0], cnonces[1]);
    }
  }
}

TEST(HttpConnect, CancelAtEveryStepSuppressesTheCompletion) {
  // The -1 cancels as soon as Connect has returned, before the context has run; 0 to 3 cancel with
  // the proxy held before that step of its script. The script needs at least three steps, as the
  // gate is inserted at begin() plus the number. The 1 selects HTTP CONNECT.
  sock_test::CancelAtEveryGate(fake_proxy::HttpDigestTunnel("r", "n", "body"), 1, {-1, 0, 1, 2, 3});
}

}  // namespace
