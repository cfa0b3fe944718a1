// The write pump: order and batching of frames, byte counts, and completions of an earlier
// connection that must leave a later one alone.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_server/loopback_socket.h"
#include "tests/client/connection_fixture.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;

TEST_F(ConnectionTest, FramesQueuedDuringAWriteFollowInOrder) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  // Nothing runs the I/O context between these calls: the frames collect in the queue and
  // the pump sends them as one write; the one made after it follows in the next.
  for (int i = 0; i < 10; ++i) client_->KeepAlive();
  EXPECT_EQ(client_->GetBytesWritten(), 0u);
  io_.restart();
  io_.poll_one();  // the pump writes the ten at once
  std::vector<uint64_t> written{client_->GetBytesWritten()};
  client_->KeepAlive();
  const auto deadline = std::chrono::steady_clock::now() + quarvex::test::kDefaultWait;
  while (client_->GetBytesWritten() < 11 * 12 && std::chrono::steady_clock::now() < deadline) {
    io_.restart();
    io_.run_one_for(std::chrono::milliseconds(100));
    if (written.empty() || written.back() != client_->GetBytesWritten()) written.push_back(client_->GetBytesWritten());
  }
  written.erase(std::remove(written.begin(), written.end(), 0u), written.end());
  EXPECT_EQ(written, (std::vector<uint64_t>{10 * 12, 11 * 12}));
  ASSERT_TRUE(server_.WaitForFrameCount(11));
  std::vector<uint16_t> sequences;
  for (const Frame& frame : server_.Frames()) {
    EXPECT_EQ(frame.message, kKeepAliveMessage);
    EXPECT_TRUE(frame.body.empty());
    sequences.push_back(frame.sequence);
  }
  EXPECT_EQ(sequences, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ASSERT_TRUE(server_.Await([&] { return client_->GetBytesWritten() == 11 * 12; }));
}

TEST_F(ConnectionTest, RawSendKeepsPiecesInOrderAndSkipsNullOnes) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  const Bytes frame1 = quarvex::test::EncodeFrame(Frame{kKeepAliveMessage, 7, {}});
  const Bytes frame2 = quarvex::test::EncodeFrame(Frame{kKeepAliveMessage, 8, {1, 2}});
  const char* a = reinterpret_cast<const char*>(frame1.data());
  const char* b = reinterpret_cast<const char*>(frame2.data());
  client_->Send(a, 4, a + 4, 8);
  client_->Send(b, 12, nullptr, 99, b + 12, 2);
  client_->Send(a, 12, a, 12, nullptr, 0, nullptr, 0);  // two copies of one frame
  ASSERT_TRUE(server_.WaitForFrameCount(4));
  const std::vector<Frame> frames = server_.Frames();
  EXPECT_EQ(frames[0], (Frame{kKeepAliveMessage, 7, {}}));
  EXPECT_EQ(frames[1], (Frame{kKeepAliveMessage, 8, {1, 2}}));
  EXPECT_EQ(frames[2], (Frame{kKeepAliveMessage, 7, {}}));
  EXPECT_EQ(frames[3], (Frame{kKeepAliveMessage, 7, {}}));
}

// More than a socket takes at once: the pump sends what it can in place and the rest
// asynchronously; every byte arrives once and in order, and frames queued meanwhile follow.
TEST_F(ConnectionTest, AWriteLargerThanTheSocketTakesArrivesWholeAndInOrder) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  Bytes big;
  for (int i = 0; i < 12; ++i) {
    const Bytes frame = quarvex::test::EncodeFrame(Frame{kKeepAliveMessage, static_cast<uint16_t>(100 + i),
                                                         Bytes(1u << 20, static_cast<uint8_t>(i))});
    big.insert(big.end(), frame.begin(), frame.end());
  }
  client_->Send(reinterpret_cast<const char*>(big.data()), big.size());
  io_.restart();
  io_.poll_one();  // the pump: part in place, the rest left to an asynchronous write
  client_->KeepAlive();
  ASSERT_TRUE(server_.WaitForFrameCount(13));
  const std::vector<Frame> frames = server_.Frames();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(frames[i], (Frame{kKeepAliveMessage, static_cast<uint16_t>(100 + i),
                                Bytes(1u << 20, static_cast<uint8_t>(i))}));
  }
  EXPECT_EQ(frames[12].message, kKeepAliveMessage);
  EXPECT_EQ(frames[12].sequence, 1);
  ASSERT_TRUE(server_.Await([&] { return client_->GetBytesWritten() == big.size() + 12; }));
}

// After 65535 requests the next carries sequence 0; the counter is set there rather than
// counted up by 65535 requests, whose time-outs would race a slow machine's sending.
TEST_F(ConnectionTest, SequenceWrapsToZero) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  client_->SetSequence(65534);
  for (int i = 0; i < 3; ++i) client_->KeepAlive();
  ASSERT_TRUE(server_.WaitForFrameCount(3));
  std::vector<uint16_t> sequences;
  for (const Frame& frame : server_.Frames()) sequences.push_back(frame.sequence);
  EXPECT_EQ(sequences, (std::vector<uint16_t>{65535, 0, 1}));
}

// The second Connect closes the first socket while a read and a write of it are outstanding;
// their completions run only once the second connection exists, and must not close, read
// from or write to it, nor report it disconnected.
TEST_F(ConnectionTest, CompletionsOfAnEarlierConnectionLeaveTheNextAlone) {
  server_.Reply(kKeepAliveMessage, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> first = client_->KeepAlive();
  ASSERT_EQ(Connect(), boost::system::error_code());
  ASSERT_TRUE(first.is_ready());
  EXPECT_EQ(first.get().error.code, 10);
  boost::unique_future<KEEPALIVERESPONSE> second = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(second));
  EXPECT_EQ(second.get().error.code, 0);
  ASSERT_TRUE(server_.WaitForPeerClose(0));
  EXPECT_FALSE(server_.Connection(1).peer_closed);
  EXPECT_EQ(CountEvents("Disconnected"), 0);
  // The new connection's pump still runs: a later request goes out and is answered.
  boost::unique_future<KEEPALIVERESPONSE> third = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(third));
  EXPECT_EQ(third.get().error.code, 0);
}

// A write still in flight when a new connection is made fails with the old socket's closing;
// that failure belongs to the old connection and leaves the new one open.
TEST_F(ConnectionTest, FailedWriteOfAnEarlierConnectionLeavesTheNextOpen) {
  // A peer that never reads: the kernel accepts the connection and its buffers fill.
  const quarvex::test::LoopbackSocket listener(true);
  ASSERT_NE(listener.port(), 0);
  std::optional<boost::system::error_code> connected;
  client_->Connect(sock::ProxyParams(), "127.0.0.1", listener.port(), false,
                   [&](const boost::system::error_code& error) { connected = error; });
  ASSERT_TRUE(server_.Await([&] { return connected.has_value(); }));
  ASSERT_EQ(*connected, boost::system::error_code());
  // More than the socket takes, and within the session's bound.
  const std::vector<char> flood(24u << 20, 0);
  client_->Send(flood.data(), flood.size());
  io_.restart();
  io_.poll();
  ASSERT_LT(client_->GetBytesWritten(), flood.size()) << "the write is still in flight";

  server_.Reply(kKeepAliveMessage, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> reply = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(reply));
  EXPECT_EQ(reply.get().error.code, 0);
  EXPECT_FALSE(server_.Connection(0).peer_closed);
  EXPECT_EQ(CountEvents("Disconnected"), 0);
}

// To a peer that takes nothing (a listener that never reads), a session holds no more than
// kMaxQueuedBytes, connected or still waiting for its upgrade reply: the Send that passes the
// bound fails the session as a failed write does. Disconnected is raised once, the waiting
// request ends with code 10, an upgrade still awaited ends with connection_aborted, and nothing
// more is queued or written on that session.
TEST_F(ConnectionTest, AQueueThatPassesItsBoundFailsTheSession) {
  const std::vector<char> piece(1u << 20, 0);
  for (const bool upgrade : {false, true}) {
    SCOPED_TRACE(upgrade ? "awaiting the upgrade reply" : "connected");
    const quarvex::test::LoopbackSocket listener(true);
    ASSERT_NE(listener.port(), 0);
    client_->Clear();
    std::optional<boost::system::error_code> connected;
    client_->Connect(sock::ProxyParams(), "127.0.0.1", listener.port(), upgrade,
                     [&](const boost::system::error_code& error) { connected = error; });
    if (!upgrade) {
      ASSERT_TRUE(server_.Await([&] { return connected.has_value(); }));
      ASSERT_EQ(*connected, boost::system::error_code());
    }
    boost::unique_future<KEEPALIVERESPONSE> waiting = client_->KeepAlive();
    size_t given = 0;
    while (CountEvents("Disconnected") == 0 && given < 4 * kMaxQueuedBytes) {
      client_->Send(piece.data(), piece.size());
      given += piece.size();
      io_.restart();
      io_.poll();
    }
    EXPECT_EQ(CountEvents("Disconnected"), 1);
    // The bound plus what the kernel's buffers took.
    EXPECT_LT(given, 2 * kMaxQueuedBytes);
    ASSERT_TRUE(waiting.is_ready());
    EXPECT_EQ(waiting.get().error.code, 10);
    if (upgrade) {
      ASSERT_TRUE(server_.Await([&] { return connected.has_value(); }));
      EXPECT_EQ(*connected, boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
    }
    const uint64_t written = client_->GetBytesWritten();
    client_->Send(piece.data(), piece.size());
    boost::unique_future<KEEPALIVERESPONSE> later = client_->KeepAlive();
    io_.restart();
    io_.poll();
    EXPECT_EQ(client_->GetBytesWritten(), written);
    EXPECT_EQ(CountEvents("Disconnected"), 1);
  }
}

TEST_F(ConnectionTest, RequestWithoutConnectionFailsItsWrite) {
  boost::unique_future<KEEPALIVERESPONSE> pending = client_->KeepAlive();
  ASSERT_TRUE(server_.Await([&] { return CountEvents("Disconnected") == 1; }));
  EXPECT_EQ(client_->GetBytesWritten(), 0u);
  EXPECT_FALSE(pending.is_ready());
  client_->Disconnect();
  ASSERT_TRUE(pending.is_ready());
  EXPECT_EQ(pending.get().error.code, 10);
}

}  // namespace
}  // namespace quarvex::client::testing
