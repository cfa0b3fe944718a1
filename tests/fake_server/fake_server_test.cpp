/*
 * Runs FakeServer over loopback TCP and checks both ends: what a RawClient receives and what the
 * server recorded. A test usually scripts the server, connects, writes frames and reads the
 * replies. The server works independently of the test's calls, so a test waits for an event or
 * reads something the server sent before it inspects Connection(n). Connections are numbered from
 * 0 in order of arrival, and each test builds its own server, so no state carries over.
 */
#include "support/fake_server/fake_server.h"

#include "fake_server/raw_client.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

namespace quarvex::test {
namespace {

// Must match byte for byte what RawClient::Handshake writes by default. The Host port stays 9854
// although the client connects to server.port(), so the recorded request can be compared with a
// constant.
const std::string kRequest = "GET /quarvex HTTP/1.1\r\nHost: 127.0.0.1:9854\r\nUpgrade: quarvex\r\n\r\n";
const std::string kOk = "HTTP/1.1 200 OK\r\n\r\n";

// A client that has done the default handshake.
struct Upgraded : RawClient {
  // Reading up to the blank line takes the 200 reply out of the way, so the next read starts at
  // the first frame. The check is an EXPECT because the ASSERT macros return from the function and
  // can't be used in a constructor.
  explicit Upgraded(FakeServer& server) : RawClient(server.port()) {
    Handshake();
    EXPECT_EQ(ReadUntil("\r\n\r\n"), kOk);
  }
};

TEST(FakeServerUpgrade, RecordsTheRequestAndAnswers200) {
  // The second pass sends each character in its own write, so the server has to gather the request
  // from pieces.
  for (bool bytewise : {false, true}) {
    FakeServer server;
    RawClient client(server.port());
    if (bytewise) {
      for (char c : kRequest) client.Write(std::string(1, c));
    } else {
      client.Write(kRequest);
    }
    EXPECT_EQ(client.Read(kOk.size()), ToBytes(kOk)) << bytewise;
    ASSERT_TRUE(server.WaitForUpgrade(0));
    EXPECT_EQ(server.Connection(0).upgrade_request, kRequest);
    // Nothing but the reply was sent.
    ASSERT_TRUE(server.WaitUntilSent());
    EXPECT_EQ(server.Connection(0).bytes_sent, kOk.size());
  }
}

TEST(FakeServerUpgrade, ScriptedReplies) {
  const Bytes frame = EncodeFrame(Frame{27, 1, {9, 8, 7}});
  const struct {
    const char* name;
    UpgradeReply reply;
    std::string expect_text;  // everything the client reads before the connection ends
    boost::system::error_code expect_end;
  } cases[] = {
      {"other status line", UpgradeReply{.text = "HTTP/1.1 2000 OK\r\n\r\n", .then = CloseMode::kGraceful},
       "HTTP/1.1 2000 OK\r\n\r\n", boost::asio::error::eof},
      {"close before the blank line", UpgradeReply{.text = "HTTP/1.1 200 OK\r\n", .then = CloseMode::kGraceful},
       "HTTP/1.1 200 OK\r\n", boost::asio::error::eof},
      {"reset instead of a reply", UpgradeReply{.text = "", .then = CloseMode::kReset}, "",
       boost::asio::error::connection_reset},
      {"byte by byte", UpgradeReply{.split = Split::kEveryByte, .then = CloseMode::kGraceful}, kOk,
       boost::asio::error::eof},
      {"frame behind the reply", UpgradeReply{.trailing = frame, .then = CloseMode::kGraceful},
       kOk + std::string(frame.begin(), frame.end()), boost::asio::error::eof},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.SetUpgradeReply(c.reply);
    RawClient client(server.port());
    client.Handshake();
    if (!c.expect_text.empty()) {
      EXPECT_EQ(client.Read(c.expect_text.size()), ToBytes(c.expect_text));
    }
    // The error tells the two close modes apart: a graceful close ends the stream with eof, a
    // reset with connection_reset.
    EXPECT_EQ(client.ReadToEnd(), c.expect_end);
    ASSERT_TRUE(server.WaitUntilSent());
    EXPECT_TRUE(server.Connection(0).closed);
    if (c.reply.split == Split::kEveryByte) {
      EXPECT_EQ(server.Connection(0).writes, kOk.size());
    }
  }
}

// The frame written with the reply goes out in the same segment: one read gets both.
TEST(FakeServerUpgrade, TrailingFrameInTheSameSegment) {
  FakeServer server;
  const Bytes frame = EncodeFrame(Frame{27, 1, {9, 8, 7}});
  server.SetUpgradeReply(UpgradeReply{.trailing = frame});
  RawClient client(server.port());
  client.Handshake();
  Bytes expected = ToBytes(kOk);
  expected.insert(expected.end(), frame.begin(), frame.end());
  // ReadSome does a single socket read, so it returns all 34 bytes (19 of reply, 15 of frame) only
  // if they arrived together. Read would hide a split by looping until it had enough.
  EXPECT_EQ(client.ReadSome(), expected);
  ASSERT_TRUE(server.WaitUntilSent());
  EXPECT_EQ(server.Connection(0).writes, 1u);
}

TEST(FakeServerUpgrade, SilentServerRecordsButNeverAnswers) {
  FakeServer server;
  server.SetUpgradeReply(UpgradeReply{.answer = false});
  // This rule matches the frame sent below, so the silence shows that answer = false holds back
  // rule replies as well as the handshake reply.
  server.Reply(27, Bytes{1});
  RawClient client(server.port());
  client.Handshake();
  const Bytes frame = EncodeFrame(Frame{27, 1, {}});
  client.Write(frame);
  // The server handles reads in order: once it has seen the end, it has acted on the rest.
  client.socket().close();
  ASSERT_TRUE(server.WaitForPeerClose(0));
  ASSERT_TRUE(server.WaitUntilSent());
  ConnectionRecord record = server.Connection(0);
  // The frame counts as received although it is never parsed: 65 bytes of request plus 12 of
  // header make 77, while the frame list stays empty.
  EXPECT_EQ(record.received.size(), kRequest.size() + frame.size());
  EXPECT_EQ(record.upgrade_request, kRequest);
  EXPECT_TRUE(record.frames.empty());
  EXPECT_EQ(record.bytes_sent, 0u);
}

TEST(FakeServerUpgrade, WithoutHandshakeFramesStartAtOnce) {
  FakeServer server;
  server.SetUpgradeReply(UpgradeReply{.expect_request = false});
  server.Reply(3, Bytes{4, 5});
  RawClient client(server.port());
  client.Write(EncodeFrame(Frame{3, 77, {}}));
  // The reply repeats sequence 77 from the request, with no HTTP text before it. The parentheses
  // around Frame keep the preprocessor from splitting the macro arguments at its commas.
  EXPECT_EQ(client.ReadFrame(), (Frame{3, 77, {4, 5}}));
  EXPECT_TRUE(server.Connection(0).upgrade_request.empty());
}

TEST(FakeServerUpgrade, OverlongRequestIsRefused) {
  FakeServer server;
  RawClient client(server.port());
  // One byte past the limit and no blank line in it, so only the length can make the server give
  // up.
  client.Write(std::string(kMaxUpgradeRequest + 1, 'x'));
  EXPECT_EQ(client.ReadToEnd(), boost::asio::error::eof);
  EXPECT_EQ(server.Connection(0).refused, "upgrade request over the limit");
  EXPECT_FALSE(server.Connection(0).upgraded);
}

TEST(FakeServerFrames, RecordsFramesAndBytes) {
  FakeServer server;
  Upgraded client(server);
  const std::vector<Frame> sent = {Frame{1, 1, {}}, Frame{136, 2, {1, 2, 3}}, Frame{1, 3, {4}}};
  const Bytes stream = EncodeFrames(sent);
  client.Write(Bytes(stream.begin(), stream.begin() + 5));  // a header split in two
  client.Write(Bytes(stream.begin() + 5, stream.end()));

  // Asks for the second frame of type 1. Counting is per type and starts at 1, so the 136 in
  // between is skipped and sequence 3 is the match.
  std::optional<Frame> second = server.WaitForFrame(1, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->sequence, 3);
  EXPECT_EQ(server.Frames(), sent);
  EXPECT_EQ(server.Frames(136), std::vector<Frame>{sent[1]});
  Bytes all = ToBytes(kRequest);
  all.insert(all.end(), stream.begin(), stream.end());
  ASSERT_TRUE(server.WaitForBytes(0, all.size()));
  EXPECT_EQ(server.Connection(0).received, all);
}

TEST(FakeServerFrames, OversizeHeaderIsRefused) {
  FakeServer server;
  Upgraded client(server);
  // Only the header is sent: the size field alone must cause the refusal, since the body it
  // announces never comes.
  client.Write(EncodeHeader(static_cast<uint32_t>(kMaxBodySize + 1), 0, 1, 1));
  EXPECT_EQ(client.ReadToEnd(), boost::asio::error::eof);
  EXPECT_EQ(server.Connection(0).refused, "frame body over the limit");
}

TEST(FakeServerReplies, AnswersByRuleWithTheRequestsSequence) {
  FakeServer server;
  server.Reply(10, Bytes{0xAB});
  server.Reply(11, Bytes{}, ReplyOptions{.flags = kFlagError, .times = 1});
  Upgraded client(server);

  // 99 has no rule and goes unanswered; the second 11 finds its rule used up.
  client.Write(EncodeFrames({Frame{99, 1, {}}, Frame{11, 2, {}}, Frame{11, 3, {}}, Frame{10, 4, {7}}}));
  EXPECT_EQ(client.ReadFrame(), (Frame{11, 2, {}, kFlagError}));
  EXPECT_EQ(client.ReadFrame(), (Frame{10, 4, {0xAB}}));

  server.Ignore(10);
  // Type 12 has no rule and serves as a marker: frames are handled in order, so once 12 is
  // recorded the ignored 10 has been dealt with too.
  client.Write(EncodeFrames({Frame{10, 5, {}}, Frame{12, 6, {}}}));
  ASSERT_TRUE(server.WaitForFrame(12));
  ASSERT_TRUE(server.WaitUntilSent());
  // Still just the handshake and the two earlier replies: 19 + 2 * 12 + 1 = 44 bytes.
  EXPECT_EQ(server.Connection(0).bytes_sent, kOk.size() + 2 * kHeaderSize + 1);
}

TEST(FakeServerReplies, HandlerSendsSeveralFramesInOneSegment) {
  FakeServer server;
  // The handler gets the request and the index of its connection. Here it echoes the body and adds
  // a frame carrying that index, 0 for the only client.
  server.Reply(5, [](const Frame& request, size_t connection) {
    return Answer{{Frame{5, request.sequence, request.body}, Frame{8039, 0, {static_cast<uint8_t>(connection)}}}};
  });
  Upgraded client(server);
  client.Write(EncodeFrame(Frame{5, 42, {1, 2}}));
  EXPECT_EQ(client.ReadSome(), EncodeFrames({Frame{5, 42, {1, 2}}, Frame{8039, 0, {0}}}));
}

TEST(FakeServerReplies, DelayedAndSplitReplies) {
  FakeServer server;
  const auto delay = std::chrono::milliseconds(150);
  server.Reply(1, Bytes{1, 2, 3}, ReplyOptions{.delay = delay});
  server.Reply(2, Bytes{4, 5, 6}, ReplyOptions{.split = Split::kEveryByte});
  Upgraded client(server);

  const auto start = std::chrono::steady_clock::now();
  client.Write(EncodeFrame(Frame{1, 1, {}}));
  EXPECT_EQ(client.ReadFrame(), (Frame{1, 1, {1, 2, 3}}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, delay);

  // Let sending finish first, so that no write for the earlier reply is counted after the baseline
  // is taken.
  ASSERT_TRUE(server.WaitUntilSent());
  const size_t writes_before = server.Connection(0).writes;
  client.Write(EncodeFrame(Frame{2, 2, {}}));
  EXPECT_EQ(client.ReadFrame(), (Frame{2, 2, {4, 5, 6}}));
  ASSERT_TRUE(server.WaitUntilSent());
  EXPECT_EQ(server.Connection(0).writes - writes_before, kHeaderSize + 3);
}

TEST(FakeServerReplies, RuleCanCloseTheConnection) {
  FakeServer server;
  server.Reply(1, Bytes{1}, ReplyOptions{.then = CloseMode::kGraceful});
  Upgraded client(server);
  client.Write(EncodeFrame(Frame{1, 9, {}}));
  EXPECT_EQ(client.ReadFrame(), (Frame{1, 9, {1}}));
  EXPECT_EQ(client.ReadToEnd(), boost::asio::error::eof);
}

TEST(FakeServerPush, EventsGoToTheChosenConnection) {
  FakeServer server;
  // Each constructor returns only after its handshake, so first is connection 0 and second is
  // connection 1.
  Upgraded first(server);
  Upgraded second(server);
  ASSERT_TRUE(server.WaitForConnections(2));

  server.Send(Frame{8039, 0, {1}});  // the latest connection
  server.Send(Frame{8006, 0, {2}}, SendOptions{.connection = 0});
  server.Send({Frame{8001, 0, {}}, Frame{8002, 0, {}}}, SendOptions{.connection = 0});
  EXPECT_EQ(second.ReadFrame(), (Frame{8039, 0, {1}}));
  EXPECT_EQ(first.ReadFrame(), (Frame{8006, 0, {2}}));
  EXPECT_EQ(first.ReadFrame(), (Frame{8001, 0, {}}));
  EXPECT_EQ(first.ReadFrame(), (Frame{8002, 0, {}}));

  first.Write(EncodeFrame(Frame{1, 1, {}}));
  second.Write(EncodeFrame(Frame{2, 1, {}}));
  ASSERT_TRUE(server.WaitForFrameCount(2));
  EXPECT_EQ(server.Connection(0).frames, std::vector<Frame>{(Frame{1, 1, {}})});
  EXPECT_EQ(server.Connection(1).frames, std::vector<Frame>{(Frame{2, 1, {}})});
}

TEST(FakeServerPush, SendWithoutConnectionDoesNothing) {
  FakeServer server;
  server.Send(Frame{8039, 0, {}});
  server.Close();
  // With no connection to act on, neither call leaves work outstanding, so this wait succeeds.
  EXPECT_TRUE(server.WaitUntilSent());
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(FakeServerClose, GracefulResetAndPeerClose) {
  {
    FakeServer server;
    Upgraded client(server);
    server.Close(CloseMode::kGraceful);
    EXPECT_EQ(client.ReadToEnd(), boost::asio::error::eof);
    // A half-close: what the client still sends is read and recorded.
    client.Write(EncodeFrame(Frame{4, 4, {}}));
    EXPECT_TRUE(server.WaitForFrame(4));
    client.socket().close();
    EXPECT_TRUE(server.WaitForPeerClose(0));
  }
  {
    FakeServer server;
    Upgraded client(server);
    server.Close(CloseMode::kReset);
    EXPECT_EQ(client.ReadToEnd(), boost::asio::error::connection_reset);
    ASSERT_TRUE(server.WaitUntilSent());
    // closed marks an end made by the server, peer_closed one made by the client. A reset sets
    // only the first; the next block shows the reverse.
    EXPECT_TRUE(server.Connection(0).closed);
    EXPECT_FALSE(server.Connection(0).peer_closed);
  }
  {
    FakeServer server;
    Upgraded client(server);
    client.socket().close();
    EXPECT_TRUE(server.WaitForPeerClose(0));
    EXPECT_FALSE(server.Connection(0).closed);
  }
}

TEST(FakeServerClose, PushesBeforeACloseArriveFirst) {
  FakeServer server;
  Upgraded client(server);
  // Thirteen single-byte writes may still be under way when Close is called. The close has to wait
  // behind them, or the frame would arrive cut short.
  server.Send(Frame{8039, 1, {1}}, SendOptions{.split = Split::kEveryByte});
  server.Close();
  EXPECT_EQ(client.ReadFrame(), (Frame{8039, 1, {1}}));
  EXPECT_EQ(client.ReadToEnd(), boost::asio::error::eof);
}

TEST(FakeServerWaits, TimeOutWhenNothingHappens) {
  FakeServer server;
  const auto shortly = std::chrono::milliseconds(20);
  EXPECT_FALSE(server.WaitForConnections(1, shortly));
  EXPECT_FALSE(server.WaitForFrame(1, 1, shortly));
  EXPECT_FALSE(server.WaitForUpgrade(0, shortly));
  EXPECT_FALSE(server.Await([] { return false; }, shortly));
  EXPECT_TRUE(server.WaitUntilSent(shortly));
}

TEST(FakeServerWaits, DelayedPushIsOutstandingUntilSent) {
  FakeServer server;
  Upgraded client(server);
  server.Send(Frame{8039, 0, {}}, SendOptions{.delay = std::chrono::milliseconds(50)});
  // A push still sitting out its 50 ms delay counts as unsent, so a wait of 1 ms fails and the one
  // with the default limit succeeds.
  EXPECT_FALSE(server.WaitUntilSent(std::chrono::milliseconds(1)));
  EXPECT_TRUE(server.WaitUntilSent());
  EXPECT_EQ(client.ReadFrame(), (Frame{8039, 0, {}}));
}

// The way client tests use the kit: the client's I/O context is polled by the test thread
// through the pump while the test waits.
TEST(FakeServerWaits, PumpRunsTheClientWhileWaiting) {
  FakeServer server;
  Upgraded client(server);
  // poll runs the handlers that are ready without blocking. It leaves the io_context stopped once
  // no work remains, and a stopped context runs nothing, so restart is needed before the next
  // round.
  server.SetPump([&] {
    client.io().poll();
    client.io().restart();
  });
  Bytes header(kHeaderSize);
  bool got = false;
  // The read only starts here; its handler runs inside a later pump call, so header and got must
  // stay alive until then.
  boost::asio::async_read(client.socket(), boost::asio::buffer(header),
                          [&](const boost::system::error_code& ec, size_t) { got = !ec; });
  server.Send(Frame{8006, 3, {}});
  EXPECT_TRUE(server.Await([&] { return got; }));
  EXPECT_EQ(header, EncodeHeader(0, 0, 8006, 3));

  // Server-side waits pump too: the client's write completes while the server waits.
  bool written = false;
  const Bytes frame = EncodeFrame(Frame{7, 7, {}});
  boost::asio::async_write(client.socket(), boost::asio::buffer(frame),
                           [&](const boost::system::error_code& ec, size_t) { written = !ec; });
  EXPECT_TRUE(server.WaitForFrame(7));
  // The server may record the frame before the client's own write handler has run, so completion
  // is awaited separately.
  EXPECT_TRUE(server.Await([&] { return written; }));
}

TEST(FakeServerOptions, WithoutRecordingRulesStillAnswer) {
  // Turning recording off empties the received bytes and the frame list but not the parsing: the
  // rule must still match type 1 and answer.
  FakeServer server(FakeServer::Options{.record = false});
  server.Reply(1, Bytes{2});
  Upgraded client(server);
  client.Write(EncodeFrame(Frame{1, 1, {}}));
  EXPECT_EQ(client.ReadFrame(), (Frame{1, 1, {2}}));
  EXPECT_TRUE(server.Connection(0).received.empty());
  EXPECT_TRUE(server.Frames().empty());
}

}  // namespace
}  // namespace quarvex::test
