// The lifetime of one connection's session: a client released or disconnected while it
// connects, a reconnect from a callback while a read is in flight, and callbacks that request
// again while Disconnect's sweep runs.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_proxy/scripted_peer.h"
#include "support/fake_server/loopback_socket.h"
#include "tests/client/connection_fixture.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;
using quarvex::test::UpgradeReply;

const boost::system::error_code kAborted =
    boost::system::errc::make_error_code(boost::system::errc::connection_aborted);

// Released while its connect is in flight (here: a proxy that never answers the CONNECT),
// the client's connect ends with connection_aborted; so does a Connect made from a request
// callback while the client is being destroyed, and at once.
TEST_F(ConnectionTest, ReleasedWhileConnectingEndsWithConnectionAborted) {
  fake_proxy::ScriptedPeer proxy({{fake_proxy::Step::ExpectHeader(), fake_proxy::Step::Hold()}});
  std::optional<boost::system::error_code> first;
  client_->Connect(sock::ProxyParams(1, "127.0.0.1", proxy.port(), false, "", ""), "127.0.0.1", server_.port(), true,
                   [&](const boost::system::error_code& error) { first = error; });
  ASSERT_TRUE(server_.Await([&] { return !proxy.Received().empty() && !proxy.Received()[0].empty(); }));
  std::optional<boost::system::error_code> second;
  Client* going = client_.get();
  client_->KeepAlive([&, going](std::chrono::nanoseconds, const KEEPALIVERESPONSE& response) {
    EXPECT_EQ(response.error.code, 10);
    going->Connect(sock::ProxyParams(), "127.0.0.1", server_.port(), true,
                   [&](const boost::system::error_code& error) { second = error; });
  });
  // The request waits for the connect in the session's queue (nothing goes to the proxy ahead
  // of the tunnel); only the connect, which holds the client weakly, is in flight.
  io_.restart();
  io_.poll();
  EXPECT_EQ(client_->GetBytesWritten(), 0u);
  const boost::weak_ptr<RecordingClient> weak = client_;
  client_.reset();
  ASSERT_TRUE(weak.expired());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, kAborted);
  ASSERT_TRUE(server_.Await([&] { return first.has_value(); }));
  EXPECT_EQ(*first, kAborted);
  EXPECT_EQ(server_.ConnectionCount(), 0u);
  // The proxy got its CONNECT request and nothing after it.
  ASSERT_EQ(proxy.Received().size(), 1u);
  EXPECT_EQ(proxy.Received()[0].rfind("CONNECT ", 0), 0u) << proxy.Received()[0];
  EXPECT_EQ(proxy.Received()[0].find("\r\n\r\n"), proxy.Received()[0].size() - 4) << proxy.Received()[0];
}

// A request made while the connect is in flight waits in the session's queue: the upgrade
// request is the first thing on the wire, the request follows once the upgrade succeeded, and
// a request made after the connect's callback goes out behind it. "127.1" is no address to
// the parser, so the resolver reads it (as 127.0.0.1): the socket is not even open yet when
// the first request is made.
TEST_F(ConnectionTest, RequestsMadeWhileConnectingFollowTheUpgrade) {
  server_.Reply(kKeepAliveMessage, Bytes{});
  for (const std::string host : {"127.0.0.1", "localhost", "127.1"}) {
    SCOPED_TRACE(host);
    const size_t index = server_.ConnectionCount();
    std::optional<boost::system::error_code> result;
    client_->Connect(sock::ProxyParams(), host, server_.port(), true,
                     [&](const boost::system::error_code& error) { result = error; });
    boost::unique_future<KEEPALIVERESPONSE> early = client_->KeepAlive();
    ASSERT_TRUE(server_.Await([&] { return result.has_value(); }));
    ASSERT_EQ(*result, boost::system::error_code());
    boost::unique_future<KEEPALIVERESPONSE> later = client_->KeepAlive();
    ASSERT_TRUE(WaitReady(early));
    EXPECT_EQ(early.get().error.code, 0);
    ASSERT_TRUE(WaitReady(later));
    EXPECT_EQ(later.get().error.code, 0);
    const quarvex::test::ConnectionRecord record = server_.Connection(index);
    EXPECT_EQ(record.upgrade_request, "GET /quarvex HTTP/1.1\r\nHost: " + host + ":" + std::to_string(server_.port()) +
                                          "\r\nUpgrade: quarvex\r\n\r\n");
    ASSERT_EQ(record.frames.size(), 2u);
    EXPECT_EQ(record.frames[0].message, kKeepAliveMessage);
    EXPECT_EQ(static_cast<uint16_t>(record.frames[1].sequence - record.frames[0].sequence), 1);
    EXPECT_EQ(CountEvents("Disconnected"), 0);
  }
}

// A connect that fails takes the requests made meanwhile with it: they have completed with
// code 10 when its callback runs, and none of their bytes went anywhere.
TEST_F(ConnectionTest, RequestsMadeWhileConnectingEndWithAFailedConnect) {
  const quarvex::test::LoopbackSocket closed(false);
  server_.SetUpgradeReply(UpgradeReply{.text = "HTTP/1.1 404 Not Found\r\n\r\n"});
  const struct {
    const char* name;
    uint16_t port;
    boost::system::error_code expected;
  } cases[] = {{"refused", closed.port(), boost::asio::error::connection_refused},
               {"upgrade refused", server_.port(), boost::system::errc::make_error_code(boost::system::errc::bad_message)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<boost::system::error_code> result;
    std::optional<uint16_t> code_at_callback;
    boost::unique_future<KEEPALIVERESPONSE> early;
    client_->Connect(sock::ProxyParams(), "127.0.0.1", c.port, true, [&](const boost::system::error_code& error) {
      result = error;
      if (early.is_ready()) code_at_callback = early.get().error.code;
    });
    early = client_->KeepAlive();
    ASSERT_TRUE(server_.Await([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.expected);
    EXPECT_EQ(code_at_callback, std::optional<uint16_t>(10));
  }
  EXPECT_EQ(client_->GetBytesWritten(), 0u);
  ASSERT_EQ(server_.ConnectionCount(), 1u);
  EXPECT_TRUE(server_.WaitForPeerClose(0));
  EXPECT_TRUE(server_.Connection(0).frames.empty());
}

// The sweep of a failed connect runs the callbacks of the requests made meanwhile: one that
// throws passes its exception on out of the I/O context, and the connect is reported all the
// same.
TEST_F(ConnectionTest, AFailedConnectIsReportedWhenARequestCallbackThrows) {
  const quarvex::test::LoopbackSocket closed(false);
  std::optional<boost::system::error_code> result;
  client_->Connect(sock::ProxyParams(), "127.0.0.1", closed.port(), true,
                   [&](const boost::system::error_code& error) { result = error; });
  client_->KeepAlive([](std::chrono::nanoseconds, const KEEPALIVERESPONSE&) { throw std::runtime_error("callback"); });
  bool thrown = false;
  const auto deadline = std::chrono::steady_clock::now() + quarvex::test::kDefaultWait;
  while (!result && std::chrono::steady_clock::now() < deadline) {
    try {
      io_.restart();
      io_.run_one_for(std::chrono::milliseconds(100));
    } catch (const std::runtime_error&) {
      thrown = true;
    }
  }
  EXPECT_TRUE(thrown);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, boost::asio::error::connection_refused);
}

// A callback that throws during Disconnect's sweep ends only its own request: the sweep goes
// on through the rest of that table and the later tables, the socket is closed, and then
// Disconnect passes the exception on. The client connects again as usual.
TEST_F(ConnectionTest, ACallbackThatThrowsDoesNotStopTheSweep) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> older = client_->KeepAlive();
  client_->KeepAlive([](std::chrono::nanoseconds, const KEEPALIVERESPONSE&) { throw std::runtime_error("callback"); });
  boost::unique_future<SUBSCRIBERESPONSE> later = client_->Subscribe(utility::Version(1, 44, 0));
  ASSERT_TRUE(server_.WaitForFrameCount(3));
  EXPECT_THROW(client_->Disconnect(), std::runtime_error);
  ASSERT_TRUE(older.is_ready());
  EXPECT_EQ(older.get().error.code, 10);
  ASSERT_TRUE(later.is_ready());
  EXPECT_EQ(later.get().error.code, 10);
  EXPECT_TRUE(server_.WaitForPeerClose(0));
  server_.Reply(kKeepAliveMessage, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> again = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(again));
  EXPECT_EQ(again.get().error.code, 0);
}

// Disconnect while the connect is in flight: the connect completes with connection_aborted,
// and neither an upgrade request nor a frame reaches the server afterwards.
TEST_F(ConnectionTest, DisconnectWhileConnectingStartsNothing) {
  std::optional<boost::system::error_code> result;
  client_->Connect(sock::ProxyParams(), "127.0.0.1", server_.port(), true,
                   [&](const boost::system::error_code& error) { result = error; });
  client_->Disconnect();
  ASSERT_TRUE(server_.Await([&] { return result.has_value(); }));
  EXPECT_EQ(*result, kAborted);
  client_->KeepAlive();
  ASSERT_TRUE(server_.Await([&] { return CountEvents("Disconnected") == 1; }));
  // The connect may have reached the server before the close: then it saw nothing but that.
  if (server_.ConnectionCount() > 0) {
    EXPECT_TRUE(server_.WaitForPeerClose(0));
    EXPECT_TRUE(server_.Connection(0).received.empty());
  }
}

// A response callback reconnects while the receive loop of the old connection waits for the
// rest of a frame: the old session's bytes never reach the new connection, whose upgrade and
// frames are read cleanly.
TEST_F(ConnectionTest, ReconnectFromACallbackWhileAReadIsInFlight) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  std::optional<boost::system::error_code> reconnected;
  client_->KeepAlive([&](std::chrono::nanoseconds, const KEEPALIVERESPONSE& response) {
    EXPECT_EQ(response.error.code, 0);
    client_->Connect(sock::ProxyParams(), "127.0.0.1", server_.port(), true,
                     [&](const boost::system::error_code& error) { reconnected = error; });
  });
  const std::optional<Frame> request = server_.WaitForFrame(kKeepAliveMessage);
  ASSERT_TRUE(request);
  // The reply, then the first bytes of an event whose rest follows later.
  Bytes bytes = quarvex::test::EncodeFrame(Frame{kKeepAliveMessage, request->sequence, {}});
  const Bytes event = quarvex::test::EncodeFrame(Frame{8000, 0, Bytes(40, 7)});
  bytes.insert(bytes.end(), event.begin(), event.begin() + 20);
  server_.SendRaw(bytes);
  ASSERT_TRUE(server_.Await([&] { return reconnected.has_value(); }));
  server_.SendRaw(Bytes(event.begin() + 20, event.end()), {.connection = 0});
  EXPECT_EQ(*reconnected, boost::system::error_code());
  server_.Reply(kKeepAliveMessage, Bytes{});
  boost::unique_future<KEEPALIVERESPONSE> next = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(next));
  EXPECT_EQ(next.get().error.code, 0);
  EXPECT_EQ(CountEvents("Disconnected"), 0);
}

// A callback that requests again on every code 10 cannot keep Disconnect's sweep going: its
// request made during the sweep sends nothing and completes with code 10; one made from
// inside that completion completes from the I/O context, once the sweep is over.
TEST_F(ConnectionTest, RetryOnEveryCancelEndsDisconnect) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  struct Retries {
    std::vector<uint16_t> codes;
    bool stop = false;
  };
  const auto retries = std::make_shared<Retries>();
  const boost::weak_ptr<RecordingClient> weak = client_;
  std::function<void(std::chrono::nanoseconds, const KEEPALIVERESPONSE&)> retry =
      [retries, weak, &retry](std::chrono::nanoseconds, const KEEPALIVERESPONSE& response) {
        if (retries->stop) return;
        retries->codes.push_back(response.error.code);
        if (const auto client = weak.lock()) client->KeepAlive(retry);
      };
  client_->KeepAlive(retry);
  ASSERT_TRUE(server_.WaitForFrame(kKeepAliveMessage));
  const size_t frames = server_.Frames(kKeepAliveMessage).size();
  client_->Disconnect();
  EXPECT_EQ(retries->codes, (std::vector<uint16_t>{10, 10}));
  io_.restart();
  io_.poll();
  // The retry after the sweep is a request of its own again: it waits.
  EXPECT_EQ(retries->codes, (std::vector<uint16_t>{10, 10, 10}));
  EXPECT_EQ(server_.Frames(kKeepAliveMessage).size(), frames);
  client_->Disconnect();
  EXPECT_EQ(retries->codes.size(), 5u);
  retries->stop = true;
}

}  // namespace
}  // namespace quarvex::client::testing
