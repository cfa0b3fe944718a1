// The write pump: order and batching of frames, byte counts, and completions of an earlier
// connection that must leave a later one alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/schema/receivers_generated.h"
#include "support/fake_server/loopback_socket.h"
#include "support/io_threads/io_threads.h"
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
// kMaxQueuedBytes that the peer has not taken behind the piece it stopped at, connected or
// still waiting for its upgrade reply: the Send that passes the bound fails the session as a
// failed write does. A first piece larger than the bound is let through alone, and what
// follows it fails the session once it passes the bound.
// Disconnected is raised once, the waiting request ends with code 10, an upgrade still
// awaited ends with connection_aborted, and nothing more is queued or written on that session.
TEST_F(ConnectionTest, AQueueThatPassesItsBoundFailsTheSession) {
  const std::vector<char> piece(1u << 20, 0);
  const std::vector<char> oversize(kMaxQueuedBytes + piece.size(), 0);
  const struct {
    const char* name;
    bool upgrade;
    size_t first;  // a piece sent before the request, 0: none
  } cases[] = {{"connected", false, 0},
               {"awaiting the upgrade reply", true, 0},
               {"connected, a first piece over the bound", false, oversize.size()},
               {"awaiting the upgrade reply, a first piece over the bound", true, oversize.size()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const quarvex::test::LoopbackSocket listener(true);
    ASSERT_NE(listener.port(), 0);
    client_->Clear();
    const uint64_t before = client_->GetBytesWritten();
    std::optional<boost::system::error_code> connected;
    client_->Connect(sock::ProxyParams(), "127.0.0.1", listener.port(), c.upgrade,
                     [&](const boost::system::error_code& error) { connected = error; });
    if (!c.upgrade) {
      ASSERT_TRUE(server_.Await([&] { return connected.has_value(); }));
      ASSERT_EQ(*connected, boost::system::error_code());
    }
    // The bytes of the pieces that the session took, judged by the poll right after each.
    size_t admitted = 0;
    const auto give = [&](const char* data, size_t size) {
      client_->Send(data, size);
      io_.restart();
      io_.poll();
      if (CountEvents("Disconnected") == 0) admitted += size;
    };
    if (c.first != 0) {
      give(oversize.data(), c.first);
      EXPECT_EQ(CountEvents("Disconnected"), 0) << "the session held nothing else";
    }
    // A kind whose time-out (300 s) no slow machine reaches: this request must end by the
    // bound, with code 10. Its few bytes are left out of `admitted`.
    boost::unique_future<ADDFILERESPONSE> waiting = client_->AddFile("", "", 0, 0, 0, false);
    io_.restart();
    io_.poll();
    while (CountEvents("Disconnected") == 0 && admitted < 4 * kMaxQueuedBytes) give(piece.data(), piece.size());
    EXPECT_EQ(CountEvents("Disconnected"), 1);
    // The session held no more than the bound beyond what the kernel took and the piece at the
    // head of the line, and the kernel's buffers took far less than the bound.
    const uint64_t written = client_->GetBytesWritten();
    EXPECT_LE(admitted, (written - before) + kMaxQueuedBytes + std::max(piece.size(), c.first));
    EXPECT_LT(admitted, 2 * kMaxQueuedBytes + c.first);
    ASSERT_TRUE(waiting.is_ready());
    EXPECT_EQ(waiting.get().error.code, 10);
    if (c.upgrade) {
      ASSERT_TRUE(server_.Await([&] { return connected.has_value(); }));
      EXPECT_EQ(*connected, boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
    }
    client_->Send(piece.data(), piece.size());
    boost::unique_future<KEEPALIVERESPONSE> later = client_->KeepAlive();
    io_.restart();
    io_.poll();
    EXPECT_EQ(client_->GetBytesWritten(), written);
    EXPECT_EQ(CountEvents("Disconnected"), 1);
  }
}

// A request larger than the bound goes out when the session holds nothing else, and the
// requests made after it go out behind it while the peer reads, however soon they come: only
// what waits behind the head of the line counts. Each case has a server of its own, which the
// test has answer every request as soon as it is made (the replies carry the sequence numbers
// the requests get), so that no request's time-out depends on how fast the machine moves the
// bytes; the test then waits for the bytes themselves.
TEST_F(ConnectionTest, RequestsAfterALargeOneGoOutWhileThePeerReads) {
  constexpr uint16_t kAddPluginMessage = 79;
  constexpr size_t kMiB = 1u << 20;
  enum class Then { kAtOnce, kAfterOnePoll, kAfterItWasWritten };
  const struct {
    const char* name;
    std::vector<size_t> plugins;  // the sizes of the large requests, back to back
    Then then;                    // when the small request follows them
  } cases[] = {
      {"33 MiB, then a small request at once", {33 * kMiB}, Then::kAtOnce},
      {"33 MiB, then a small request after one poll", {33 * kMiB}, Then::kAfterOnePoll},
      {"33 MiB, then a small request once it was written", {33 * kMiB}, Then::kAfterItWasWritten},
      {"40 MiB, then a small request after one poll", {40 * kMiB}, Then::kAfterOnePoll},
      {"two of 17 MiB back to back, then a small request", {17 * kMiB, 17 * kMiB}, Then::kAtOnce},
  };
  std::vector<uint8_t> data(40 * kMiB);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarvex::test::FakeServer server;
    server.SetPump([this] {
      io_.poll();
      io_.restart();
    });
    std::optional<boost::system::error_code> connected;
    client_->Connect(sock::ProxyParams(), "127.0.0.1", server.port(), true,
                     [&connected](const boost::system::error_code& error) { connected = error; });
    ASSERT_TRUE(server.Await([&] { return connected.has_value(); }));
    ASSERT_EQ(*connected, boost::system::error_code());
    client_->Clear();
    client_->SetSequence(0);
    uint16_t sequence = 0;
    // `count` frames have arrived, or the session failed: then they never will.
    const auto arrived = [&](size_t count) {
      server.Await([&] { return server.WaitForFrameCount(count, {}) || CountEvents("Disconnected") > 0; },
                   std::chrono::minutes(4));
      return server.WaitForFrameCount(count, {});
    };
    // Made before the first request: between it and the next poll, nothing but the requests.
    std::vector<std::vector<uint8_t>> payloads;
    for (const size_t size : c.plugins) payloads.emplace_back(data.begin(), data.begin() + size);
    std::vector<boost::unique_future<ADDPLUGINRESPONSE>> added;
    for (const std::vector<uint8_t>& payload : payloads) {
      added.push_back(client_->AddPlugin("large", true, "", 1, payload));
      server.Send(Frame{kAddPluginMessage, ++sequence, {}});
    }
    if (c.then == Then::kAfterOnePoll) {
      io_.restart();
      io_.poll();
    }
    if (c.then == Then::kAfterItWasWritten) {
      ASSERT_TRUE(arrived(c.plugins.size()));
    }
    boost::unique_future<KEEPALIVERESPONSE> next = client_->KeepAlive();
    server.Send(Frame{kKeepAliveMessage, ++sequence, {}});

    if (!arrived(c.plugins.size() + 1)) {
      // The requests' codes, "-" for one still waiting: 11 would be a time-out, 10 the bound.
      std::string codes;
      for (auto& request : added) codes += (request.is_ready() ? std::to_string(request.get().error.code) : "-") + " ";
      codes += next.is_ready() ? std::to_string(next.get().error.code) : "-";
      ADD_FAILURE() << "the session failed (" << CountEvents("Disconnected") << " Disconnected) or stalled; codes "
                    << codes;
      continue;
    }
    const std::vector<Frame> frames = server.Frames();
    for (size_t i = 0; i < c.plugins.size(); ++i) {
      EXPECT_EQ(frames[i].message, kAddPluginMessage);
      const auto* request = flatbuffers::GetRoot<quarvex::AddPluginRequest>(frames[i].body.data());
      ASSERT_NE(request->data(), nullptr);
      ASSERT_EQ(request->data()->size(), c.plugins[i]);
      EXPECT_EQ(std::memcmp(request->data()->data(), data.data(), c.plugins[i]), 0);
      ASSERT_TRUE(WaitReady(added[i]));
      EXPECT_EQ(added[i].get().error.code, 0);
    }
    EXPECT_EQ(frames.back().message, kKeepAliveMessage);
    ASSERT_TRUE(WaitReady(next));
    EXPECT_EQ(next.get().error.code, 0);
    EXPECT_EQ(CountEvents("Disconnected"), 0);
  }
}

// A peer that reads only when the test tells it to, through a small receive buffer: what the
// client wrote beyond the kernel's buffers stays in the client until the peer reads.
class PacedReader {
 public:
  PacedReader() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Set before listening, so that the accepted socket has it and the kernel does not grow it.
    const int size = 64 * 1024;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~PacedReader() {
    if (peer_ >= 0) ::close(peer_);
    if (listener_ >= 0) ::close(listener_);
  }
  PacedReader(const PacedReader&) = delete;
  PacedReader& operator=(const PacedReader&) = delete;

  uint16_t port() const { return port_; }

  bool Accept() {
    if (!WaitReadable(listener_)) return false;
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }

  // Exactly `size` bytes, or fewer when the connection ends or stays silent too long.
  std::vector<char> Read(size_t size) {
    std::vector<char> bytes(size);
    size_t have = 0;
    while (have < size && WaitReadable(peer_)) {
      const ssize_t n = ::recv(peer_, bytes.data() + have, size - have, 0);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    return bytes;
  }

 private:
  static bool WaitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(quarvex::test::kDefaultWait.count())) == 1;
  }

  int listener_;
  int peer_ = -1;
  uint16_t port_ = 0;
};

// A peer that reads slowly: 30 MiB sent, of which it reads 20 MiB, then 4 MiB more. Only the
// bytes it has not taken count against the bound (here at most 14 MiB), so nothing is refused
// and every byte arrives in order.
TEST(WriteBound, BytesThePeerTookNoLongerCount) {
  constexpr size_t kMiB = 1u << 20;
  PacedReader peer;
  ASSERT_NE(peer.port(), 0);
  boost::asio::io_context io;
  const auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
  quarvex::test::IoThreads threads(io);
  std::promise<boost::system::error_code> connected;
  client->Connect(sock::ProxyParams(), "127.0.0.1", peer.port(), false,
                  [&](const boost::system::error_code& error) { connected.set_value(error); });
  ASSERT_TRUE(peer.Accept());
  std::future<boost::system::error_code> result = connected.get_future();
  ASSERT_EQ(result.wait_for(quarvex::test::kDefaultWait), std::future_status::ready);
  ASSERT_FALSE(result.get());

  std::vector<char> data(34 * kMiB);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  client->Send(data.data(), 30 * kMiB);
  const std::vector<char> first = peer.Read(20 * kMiB);
  ASSERT_EQ(first.size(), 20 * kMiB);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin()));
  // The peer has taken 20 MiB; of them, at most the last write whose completion is still on its
  // way (no more than a socket buffer) may not be counted yet: far less than the bound allows.
  client->Send(data.data() + 30 * kMiB, 4 * kMiB);
  const std::vector<char> rest = peer.Read(14 * kMiB);
  ASSERT_EQ(rest.size(), 14 * kMiB);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), data.begin() + 20 * kMiB));
  for (const std::string& event : client->Events()) EXPECT_NE(event, "Disconnected");
  client->Disconnect();
  threads.Join();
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
