// Connection set-up, the upgrade handshake and the receive loop against the fake server.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_proxy/echo_server.h"
#include "support/fake_proxy/proxy_scripts.h"
#include "support/fake_proxy/scripted_peer.h"
#include "tests/client/connection_fixture.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::CloseMode;
using quarvex::test::Frame;
using quarvex::test::Split;
using quarvex::test::UpgradeReply;

// What a connect reports when the reply to its upgrade request is unusable. The failing rows of
// the status-line test and the echoed request through the proxy expect this same value.
const boost::system::error_code kBadMessage = boost::system::errc::make_error_code(boost::system::errc::bad_message);

TEST_F(ConnectionTest, UpgradeRequestNamesHostAndPort) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  // The request is read from the server's record, so the test first waits until connection 0 has
  // logged it. The comparison takes the whole text, so an extra or reordered header fails it too.
  ASSERT_TRUE(server_.WaitForUpgrade(0));
  EXPECT_EQ(server_.Connection(0).upgrade_request, "GET /quarvex HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                       std::to_string(server_.port()) +
                                                       "\r\nUpgrade: quarvex\r\n\r\n");
}

// The server's own port is the OS's choice; a tunnel through a scripted HTTP proxy lets the
// client name port 9854 and shows the exact bytes. The proxy echoes them back, which is no
// status line, so the handshake fails.
TEST_F(ConnectionTest, UpgradeRequestBytesForThePort9854) {
  fake_proxy::ScriptedPeer proxy({fake_proxy::HttpTunnel()});
  std::optional<boost::system::error_code> result;
  // The callback writes to a local, so the test has to stay in this scope until the result has
  // arrived, which the Await below ensures.
  client_->Connect(sock::ProxyParams(1, "127.0.0.1", proxy.port(), false, "", ""), "127.0.0.1", 9854, true,
                   [&result](const boost::system::error_code& error) { result = error; });
  ASSERT_TRUE(server_.Await([&] { return result.has_value(); }));
  EXPECT_EQ(*result, kBadMessage);
  const std::vector<std::string> received = proxy.Received();
  ASSERT_EQ(received.size(), 1u);
  // The proxy's one recording holds the tunnel request and, right behind it, what the client sent
  // through the tunnel. The first blank line ends the tunnel request, and skipping its four bytes
  // leaves the upgrade request.
  const size_t tunnel = received[0].find("\r\n\r\n");
  ASSERT_NE(tunnel, std::string::npos);
  EXPECT_EQ(received[0].substr(tunnel + 4), "GET /quarvex HTTP/1.1\r\nHost: 127.0.0.1:9854\r\nUpgrade: quarvex\r\n\r\n");
}

// One reply to the upgrade: the raw text, what the server does to the connection after sending it,
// and whether the connect should succeed.
struct StatusCase {
  std::string text;
  CloseMode then;
  bool accepted;
};

TEST_F(ConnectionTest, OnlyTheExactStatusLineIsAccepted) {
  // The refused status lines are near misses: "2000" rules out a match on the leading characters,
  // the others a match that ignores case or surrounding spaces. Headers may hold any bytes, as the
  // second row's control characters show. The last row is 17 + 3 + kMaxUpgradeReply + 4 bytes
  // long, so it passes the limit before its blank line although its status line is right.
  const std::vector<StatusCase> cases = {
      {"HTTP/1.1 200 OK\r\n\r\n", CloseMode::kNone, true},
      {"HTTP/1.1 200 OK\r\nServer: any\r\nX: \x01\x7f\r\n\r\n", CloseMode::kNone, true},
      {"HTTP/1.1 2000 OK\r\n\r\n", CloseMode::kNone, false},
      {"http/1.1 200 ok\r\n\r\n", CloseMode::kNone, false},
      {"HTTP/1.1 200 OK \r\n\r\n", CloseMode::kNone, false},
      {" HTTP/1.1 200 OK\r\n\r\n", CloseMode::kNone, false},
      {"HTTP/1.1 101 Switching Protocols\r\n\r\n", CloseMode::kNone, false},
      {"\r\n\r\n", CloseMode::kNone, false},
      {"HTTP/1.1 200 OK\r\n", CloseMode::kGraceful, false},    // end of stream before the blank line
      {"HTTP/1.1 200 OK\r\nX: y", CloseMode::kReset, false},   // reset before the blank line
      {"HTTP/1.1 200 OK\r\nX: " + std::string(kMaxUpgradeReply, 'a') + "\r\n\r\n", CloseMode::kNone, false},
  };
  // One client runs through all rows, so each Connect also has to recover from the row before it,
  // be that an accepted connection, a refused reply or a reset. The reply is set before Connect
  // because the server answers with whatever is set by then.
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    server_.SetUpgradeReply(UpgradeReply{.text = c.text, .then = c.then});
    const auto result = Connect();
    // An empty result means that the callback did not run. Stopping here keeps the next line from
    // reading an empty optional.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.accepted ? boost::system::error_code() : kBadMessage);
  }
}

TEST_F(ConnectionTest, ReplySplitIntoSingleBytesIsAccepted) {
  // The four bytes that end the reply are sent apart as well, so the search for the blank line has
  // to work across reads.
  server_.SetUpgradeReply(UpgradeReply{.text = "HTTP/1.1 200 OK\r\nA: b\r\n\r\n", .split = Split::kEveryByte});
  EXPECT_EQ(Connect(), boost::system::error_code());
}

// Two frames in the reply's own segment: both are handled without any further byte.
TEST_F(ConnectionTest, FramesInTheReplySegmentAreHandledAtOnce) {
  const Bytes trailing = quarvex::test::EncodeFrames({Frame{8000, 0, {}}, Frame{8001, 0, {1, 2, 3}}});
  server_.SetUpgradeReply(UpgradeReply{.trailing = trailing});
  ASSERT_EQ(Connect(), boost::system::error_code());
  ASSERT_TRUE(server_.Await([&] { return Received().size() == 2; }));
  // The reported size is the body plus 12: an empty body gives 12, three bytes give 15.
  EXPECT_EQ(Received(), (std::vector<std::string>{"MessageReceived message=8000 size=12",
                                                  "MessageReceived message=8001 size=15"}));
}

// A frame of which the reply's segment holds only a part is completed by the loop.
TEST_F(ConnectionTest, PartOfAFrameInTheReplySegmentIsCompleted) {
  // The frame is built before the request exists, so its sequence is fixed at 1, the number that
  // the first request on this connection has to carry for the frame to answer it.
  const Bytes frame = quarvex::test::EncodeFrame(Frame{kKeepAliveMessage, 1, {}, 0});
  server_.SetUpgradeReply(UpgradeReply{.trailing = Bytes(frame.begin(), frame.begin() + 5)});
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> reply = client_->KeepAlive();
  // The remaining bytes go out after the request has reached the server. Sent earlier, they could
  // complete the frame while there was no request for it to answer.
  ASSERT_TRUE(server_.WaitForFrame(kKeepAliveMessage));
  server_.SendRaw(Bytes(frame.begin() + 5, frame.end()));
  ASSERT_TRUE(WaitReady(reply));
  EXPECT_EQ(reply.get().error.code, 0);
}

TEST_F(ConnectionTest, FramesSplitAcrossSegmentsAndPackedIntoOne) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  // 300 bytes arriving one at a time take many reads, and the reported size must still be 300 + 12
  // = 312.
  const Bytes body(300, 0x5a);
  server_.Send(Frame{8002, 0, body}, {.split = Split::kEveryByte});
  // Three frames handed over in one call: the loop must go on with what is left in its buffer
  // after each frame and keep their order. The middle one has a single body byte, hence 13 between
  // two 12s.
  server_.Send({Frame{8003, 0, {}}, Frame{8004, 0, {9}}, Frame{8005, 0, {}}});
  ASSERT_TRUE(server_.Await([&] { return Received().size() == 4; }));
  EXPECT_EQ(Received(), (std::vector<std::string>{
                            "MessageReceived message=8002 size=312", "MessageReceived message=8003 size=12",
                            "MessageReceived message=8004 size=13", "MessageReceived message=8005 size=12"}));
  // A frame that is still incomplete when a read ends counts as unfinished, not as an error that
  // drops the connection.
  EXPECT_EQ(CountEvents("Disconnected"), 0);
}

// A whole reply body delivered byte by byte reaches the dispatch whole: it verifies.
TEST_F(ConnectionTest, BodyInSingleBytesIsDispatchedWhole) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<SUBSCRIBERESPONSE> reply = client_->Subscribe(utility::Version(1, 44, 0));
  const std::optional<Frame> request = server_.WaitForFrame(kSubscribeMessage);
  // The reply below copies the request's sequence, by which the client pairs the two. Without it
  // the future would not become ready.
  ASSERT_TRUE(request);
  server_.Send(Frame{kSubscribeMessage, request->sequence, Bytes(40, 0)}, {.split = Split::kEveryByte});
  ASSERT_TRUE(WaitReady(reply));
  EXPECT_EQ(reply.get().error.code, 4);  // zeros are no table, whichever way they arrive
}

// The limit is checked on the header alone: no body follows it here, so a client that waited for
// the body would hang instead of disconnecting.
TEST_F(ConnectionTest, OversizeHeaderDisconnects) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  // The baseline is taken after Connect, so that the check below counts just the call that the bad
  // header causes.
  const int connectdisconnects = client_->Disconnects();  // Connect disconnects first
  boost::unique_future<KEEPALIVERESPONSE> pending = client_->KeepAlive();
  ASSERT_TRUE(server_.WaitForFrame(kKeepAliveMessage));
  server_.SendRaw(quarvex::test::EncodeHeader(kMaxFrameBody + 1, 0, 8000, 0));
  ASSERT_TRUE(server_.Await([&] { return CountEvents("Disconnected") == 1; }));
  EXPECT_EQ(client_->Disconnects(), connectdisconnects + 1);
  ASSERT_TRUE(WaitReady(pending));
  // The client's own Disconnect ends the requests still waiting, here with code 10. A close by the
  // server leaves them waiting, as a later test shows.
  EXPECT_EQ(pending.get().error.code, 10);
  EXPECT_TRUE(server_.WaitForPeerClose(0));
  // The refused frame is not reported, although its header named message 8000.
  EXPECT_TRUE(Received().empty());
}

// The other side of the limit: a body of exactly kMaxFrameBody bytes is accepted, where one byte
// more in the header disconnects.
TEST_F(ConnectionTest, LargestBodyIsRead) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  server_.Send(Frame{8000, 0, Bytes(kMaxFrameBody, 0)});
  // The longer limit leaves time for the large body to pass through the connection.
  ASSERT_TRUE(server_.Await([&] { return Received().size() == 1; }, std::chrono::seconds(60)));
  EXPECT_EQ(Received()[0], "MessageReceived message=8000 size=" + std::to_string(12 + kMaxFrameBody));
  EXPECT_EQ(CountEvents("Disconnected"), 0);
}

TEST_F(ConnectionTest, ServerCloseRaisesDisconnectedOnceAndLeavesRequestsPending) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  const int connectdisconnects = client_->Disconnects();
  boost::unique_future<KEEPALIVERESPONSE> pending = client_->KeepAlive();
  ASSERT_TRUE(server_.WaitForFrame(kKeepAliveMessage));
  server_.Close(CloseMode::kReset);
  ASSERT_TRUE(server_.Await([&] { return CountEvents("Disconnected") == 1; }));
  // Writes on the dead connection fail too, and raise nothing more.
  boost::unique_future<KEEPALIVERESPONSE> later = client_->KeepAlive();
  client_->KeepAlive();
  // The wait is meant to run out: a second event within 300 ms would end it early and fail the
  // test.
  ASSERT_FALSE(server_.Await([&] { return CountEvents("Disconnected") > 1; }, std::chrono::milliseconds(300)));
  EXPECT_FALSE(pending.is_ready());
  EXPECT_FALSE(later.is_ready());
  // The client did not call Disconnect itself, which fits the two futures above still being
  // unanswered.
  EXPECT_EQ(client_->Disconnects(), connectdisconnects);
}

TEST_F(ConnectionTest, DisconnectAbortsTheReadAndRaisesDisconnected) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  client_->Disconnect();
  // The event comes for a disconnect that the client asked for as well, so a listener can't take
  // it as a sign that the server closed.
  ASSERT_TRUE(server_.Await([&] { return CountEvents("Disconnected") == 1; }));
  EXPECT_TRUE(server_.WaitForPeerClose(0));
}

TEST_F(ConnectionTest, DisconnectWhileTheReplyIsAwaitedGivesConnectionAborted) {
  // The server takes the request and stays silent, which holds the connect in the handshake for as
  // long as the test needs.
  server_.SetUpgradeReply(UpgradeReply{.answer = false});
  std::optional<boost::system::error_code> result;
  client_->Connect(sock::ProxyParams(), "127.0.0.1", server_.port(), true,
                   [&result](const boost::system::error_code& error) { result = error; });
  // Waiting for the request puts the Disconnect after the connection is made but before any reply,
  // the state under test.
  ASSERT_TRUE(server_.WaitForUpgrade(0));
  client_->Disconnect();
  ASSERT_TRUE(server_.Await([&] { return result.has_value(); }));
  // An abandoned handshake is told apart from a bad reply, which would give kBadMessage.
  EXPECT_EQ(*result, boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
}

TEST_F(ConnectionTest, CancelledConnectNeverCallsBackButStillReceives) {
  server_.SetUpgradeReply(UpgradeReply{.answer = false});
  int calls = 0;
  boost::weak_ptr<sock::ConnectionBlock> handle =
      client_->Connect(sock::ProxyParams(), "127.0.0.1", server_.port(), true,
                       [&calls](const boost::system::error_code&) { ++calls; });
  ASSERT_TRUE(server_.WaitForUpgrade(0));
  // The cancel falls between request and reply. It drops the callback and leaves the connection
  // alone, so the reply sent by hand next still completes the handshake.
  sock::CancelConnect(handle);
  server_.SendRaw(quarvex::test::ToBytes("HTTP/1.1 200 OK\r\n\r\n"));
  server_.Send(Frame{8000, 0, {}});
  // The frame's arrival proves that the handshake is over. Checking the count before that would
  // pass even if the callback were merely late.
  ASSERT_TRUE(server_.Await([&] { return Received().size() == 1; }));
  EXPECT_EQ(calls, 0);
}

// A connect callback that connects again whenever the connect fails, here on proxy settings
// that the socket library refuses: every outcome comes from the I/O context, never from inside
// Connect, so the callback runs one level deep however often it retries.
TEST_F(ConnectionTest, ACallbackThatRetriesOnFailureRunsOneLevelDeep) {
  constexpr int kRetries = 5000;
  const sock::ProxyParams refused(1, "", 3128, false, "", "");
  // Error codes compare by category as well as value, so the expected one is built in the generic
  // category.
  const boost::system::error_code einval(EINVAL, boost::system::generic_category());
  int calls = 0;
  int depth = 0;
  int deepest = 0;
  bool inside_connect = false;
  int ran_inside_connect = 0;
  int other_errors = 0;
  // Declared ahead of the lambda that captures it by reference, and filled in before the first
  // connect() call. Used earlier, it would pass an empty callback to Connect.
  Client::ConnectCallback retry;
  const auto connect = [&] {
    inside_connect = true;
    client_->Connect(refused, "127.0.0.1", server_.port(), true, retry);
    inside_connect = false;
  };
  retry = [&](const boost::system::error_code& error) {
    // A callback run from inside another would find depth at 1 and raise it to 2, which deepest
    // keeps after the stack has unwound.
    ++depth;
    deepest = std::max(deepest, depth);
    ran_inside_connect += inside_connect ? 1 : 0;
    other_errors += error == einval ? 0 : 1;
    // Calls 1 to 4999 connect again and call 5000 does not, so the count stops at exactly
    // kRetries.
    if (++calls < kRetries) connect();
    --depth;
  };
  connect();
  // Connect has returned and its failure has not been delivered yet, although the settings could
  // be refused at once.
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(server_.Await([&] { return calls == kRetries; }, std::chrono::seconds(120)));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(ran_inside_connect, 0);
  EXPECT_EQ(other_errors, 0);
  // The settings are refused before anything is sent, so the server sees no connection from all
  // these attempts.
  EXPECT_EQ(server_.ConnectionCount(), 0u);
}

// Refused proxy settings end like any other connect: the handle reads pending until the
// callback has run, and a cancel before that means no callback, so that a caller may destroy
// what its callback is bound to once it has cancelled (as the monitor's window does).
TEST_F(ConnectionTest, RefusedSettingsKeepTheHandleUntilTheCallbackAndHonourACancel) {
  const boost::system::error_code einval(EINVAL, boost::system::generic_category());
  // Each row is refused on a different ground: an empty host, port 0, and a type of 7 with host
  // and port both filled in.
  const sock::ProxyParams refused[] = {
      {1, "", 3128, false, "", ""}, {2, "proxy", 0, false, "", ""}, {7, "proxy", 1, false, "", ""}};
  for (const sock::ProxyParams& proxy : refused) {
    SCOPED_TRACE(proxy.type_);
    std::optional<boost::system::error_code> result;
    // Starts as true, so the check below fails unless the callback itself has read the handle as
    // not pending.
    bool pending_inside = true;
    boost::weak_ptr<sock::ConnectionBlock> handle;
    // The handle is declared first and assigned here because the callback reads it by reference.
    // That works because the callback can't run before Connect has returned and the assignment is
    // done.
    handle = client_->Connect(proxy, "127.0.0.1", server_.port(), true, [&](const boost::system::error_code& error) {
      result = error;
      pending_inside = sock::IsConnectPending(handle);
    });
    EXPECT_TRUE(sock::IsConnectPending(handle)) << "the callback is still to come";
    ASSERT_TRUE(server_.Await([&] { return result.has_value(); }));
    EXPECT_EQ(*result, einval);
    EXPECT_FALSE(pending_inside);
    EXPECT_FALSE(sock::IsConnectPending(handle));

    int calls = 0;
    // Stands for the object a caller's callback is bound to. It is destroyed right after the
    // cancel, so a callback that ran all the same would write to freed memory as well as raise the
    // count.
    auto owner = std::make_unique<int>(0);
    const boost::weak_ptr<sock::ConnectionBlock> cancelled =
        client_->Connect(proxy, "127.0.0.1", server_.port(), true,
                         [&calls, target = owner.get()](const boost::system::error_code&) {
                           ++calls;
                           ++*target;
                         });
    sock::CancelConnect(cancelled);
    EXPECT_FALSE(sock::IsConnectPending(cancelled));
    owner.reset();
    // The attempt's block goes once its posted outcome has been dropped.
    ASSERT_TRUE(server_.Await([&] { return cancelled.expired(); }));
    EXPECT_EQ(calls, 0);
  }
  EXPECT_EQ(server_.ConnectionCount(), 0u);
}

// Inside its own callback, the handle of the attempt being delivered reads not pending,
// whatever the outcome: a callback that connects again once its attempt is over does so.
TEST_F(ConnectionTest, TheHandleReadsNotPendingInsideItsOwnCallback) {
  const fake_proxy::RefusingPort refusing;
  // Each row ends the first connect in another way, two in success and two in failure. The second
  // connect has no proxy, goes to the real server and must succeed in every row.
  const struct {
    const char* name;
    sock::ProxyParams proxy;
    bool upgrade;
    bool refused_port;
    bool succeeds;
  } cases[] = {
      {"connected, no upgrade", sock::ProxyParams(), false, false, true},
      {"upgraded", sock::ProxyParams(), true, false, true},
      {"connection refused", sock::ProxyParams(), true, true, false},
      {"refused settings", sock::ProxyParams(1, "", 3128, false, "", ""), true, false, false},
  };
  server_.SetUpgradeReply(UpgradeReply{});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t port = c.refused_port ? refusing.port() : server_.port();
    std::optional<boost::system::error_code> first;
    std::optional<boost::system::error_code> again;
    boost::weak_ptr<sock::ConnectionBlock> handle;
    handle = client_->Connect(c.proxy, "127.0.0.1", port, c.upgrade, [&](const boost::system::error_code& error) {
      first = error;
      // If the handle still read pending, no second connect would start, again would stay empty,
      // and the Await below would time out and print "again none".
      if (sock::IsConnectPending(handle)) return;
      client_->Connect(sock::ProxyParams(), "127.0.0.1", server_.port(), true,
                       [&](const boost::system::error_code& error) { again = error; });
    });
    ASSERT_TRUE(server_.Await([&] { return first.has_value() && again.has_value(); }))
        << "first " << (first ? first->message() : "none") << ", again " << (again ? again->message() : "none");
    // An error code converts to true when it holds an error, so the negation reads as success.
    EXPECT_EQ(!*first, c.succeeds) << first->message();
    EXPECT_EQ(*again, boost::system::error_code());
  }
}

TEST_F(ConnectionTest, WithoutUpgradeFramesFlowAtOnce) {
  // Without an upgrade the client sends no request text, so the server must not wait for one
  // before it handles frames.
  server_.SetUpgradeReply(UpgradeReply{.expect_request = false});
  // The answer is set up before the connect, so it is in place when the first frame arrives.
  server_.Reply(kKeepAliveMessage, Bytes{});
  ASSERT_EQ(Connect(false), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> reply = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(reply));
  EXPECT_EQ(reply.get().error.code, 0);
  // Confirms from the server's side that the connection carried frames from its first byte.
  EXPECT_TRUE(server_.Connection(0).upgrade_request.empty());
}

}  // namespace
}  // namespace quarvex::client::testing
