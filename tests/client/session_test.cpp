// The lifetime of one connection's session: a client released or disconnected while it
// connects, a reconnect from a callback while a read is in flight, and callbacks that request
// again while Disconnect's sweep runs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_proxy/scripted_peer.h"
#include "tests/client/connection_fixture.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;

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
  // The write that held the client has completed; only the connect, which holds the client
  // weakly, is left in flight.
  ASSERT_TRUE(server_.Await([&] { return client_->GetBytesWritten() == 12; }));
  const boost::weak_ptr<RecordingClient> weak = client_;
  client_.reset();
  ASSERT_TRUE(weak.expired());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, kAborted);
  ASSERT_TRUE(server_.Await([&] { return first.has_value(); }));
  EXPECT_EQ(*first, kAborted);
  EXPECT_EQ(server_.ConnectionCount(), 0u);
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
